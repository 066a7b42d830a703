// Blocking an account and reporting a post to the moderation service.

#include "own_records.hpp"

#include <quev_client/bluesky/handlers.hpp>

#include <atproto/calls.hpp>
#include <atproto/syntax.hpp>
#include <logging/log.hpp>

#include <string>
#include <utility>

namespace quev_client::bluesky {

namespace {
constexpr std::string_view target = "quev_client::bluesky";
}  // namespace

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::BlockUser action) {
    // A block names its subject by DID only; a handle could change hands.
    const auto identifier = atproto::AtIdentifier::parse(action.did);
    if (!identifier || !identifier->is_did()) {
        logging::error(target, "Failed to parse identifier");
        co_return send_failure(message_tx, std::move(action), "the account could not be identified");
    }
    const atproto::lexicon::graph::BlockRecord block{.subject = identifier->str(), .created_at = Datetime::now()};
    const auto created = co_await create_own_record(*client.service, block);
    if (!created) {
        logging::error(target, "Failed to block user: {:?}", created.error());
        co_return send_failure(message_tx, std::move(action), reason_for_people(created.error()));
    }
    logging::debug(target, "Blocked user: {:?}", created->uri);
    send(message_tx, message::UserBlocked{action.did}, "message_tx gone!");
    // The Buddy List drops the blocked account's conversations: the next
    // GetChats brings back those the service still lists, changed or not.
    client.chats_shown->forget_all();
}

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::CreateReport action) {
    const auto cid = atproto::Cid::parse(action.cid);
    if (!cid) {
        logging::error(target, "Failed to flag message: {:?}", cid.error());
        co_return send_failure(message_tx, std::move(action), "the post could not be identified");
    }
    auto proxy = client.settings->moderation_proxy();
    if (!proxy) {
        logging::error(target, "Failed to flag message: {:?}", proxy.error());
        co_return send_failure(message_tx, std::move(action), reason_for_people(proxy.error()));
    }
    atproto::lexicon::moderation::CreateReport report{
        .reason_type = std::string(labeler::token(action.reason)),
        .subject = {.uri = action.uri, .cid = cid->str()},
    };
    // The answer is not used, so one the client cannot read does not make a
    // filed report look failed.
    atproto::CallOptions options{.proxy = std::move(*proxy)};
    const auto answer = co_await client.service->procedure(atproto::lexicon::moderation::CreateReport::nsid,
                                                           report.to_json(), std::move(options));
    if (!answer) {
        logging::error(target, "Failed to flag message: {:?}", answer.error());
        send_failure(message_tx, std::move(action), reason_for_people(answer.error()));
    }
}

}  // namespace quev_client::bluesky
