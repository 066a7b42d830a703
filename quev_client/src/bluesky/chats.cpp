// Direct-message conversations: listing, opening, watching, fetching,
// replying and marking read, all through the chat service.

#include <quev_client/bluesky/conversions.hpp>
#include <quev_client/bluesky/handlers.hpp>

#include "chat_proxy.hpp"

#include <atproto/calls.hpp>
#include <atproto/syntax.hpp>
#include <logging/log.hpp>

#include <atomic>

namespace quev_client::bluesky {

namespace {

constexpr std::string_view target = "quev_client::bluesky";
// One run lists at most this many pages of conversations.
constexpr std::size_t max_chat_pages = 10;

namespace convo = atproto::lexicon::convo;

// A conversation with a negative unread count gives no result.
std::optional<Chat> chat_from(const convo::ConvoView& view) {
    auto chat = to_chat(view);
    if (!chat) {
        logging::error(target, "{}", chat.error());
        return std::nullopt;
    }
    return std::move(*chat);
}

// Sends ChatUpdated(chat), which is from now on the conversation as last
// shown; with `only_changed`, only when it differs from that.
void send_chat_updated(const Client& client, const MessageTx& message_tx, Chat chat, bool only_changed,
                       std::string_view fatal_text) {
    const std::string id = chat.id;
    // The answers keep their own copy before `send` runs, so the message may take `chat`.
    client.chats_shown->send_if_changed(id, chat, !only_changed,
                                        [&] { send(message_tx, message::ChatUpdated{std::move(chat)}, fatal_text); });
}

// Whether this run of GetChats takes the turn of one that a 30-second tick queued.
bool takes_a_ticks_turn(std::atomic<std::size_t>& pending) {
    std::size_t left = pending.load();
    while (left > 0 && !pending.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
}

}  // namespace

std::vector<std::string> parse_identifiers(const std::vector<std::string>& members) {
    std::vector<std::string> dids;
    for (const auto& member : members) {
        if (atproto::Did::parse(member)) {
            dids.push_back(member);
        } else {
            logging::error(target, "Failed to parse identifier");
        }
    }
    return dids;
}

// The tick's runs send only what changed since it was last sent: every 30
// seconds the same conversations would otherwise reach every window again.
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::GetChats) {
    const bool only_changed = takes_a_ticks_turn(*client.chats_polls_pending);
    using Convos = convo::ListConvosOutput;
    auto pages = cursed::cursed<Convos>([agent = client.service, settings = client.settings](
                                            std::optional<std::string> cursor) -> awaitable<cursed::Step<Convos>> {
        // Named: g++ 12 mishandles temporaries inside co_await expressions.
        convo::ListConvos request{.limit = 100, .cursor = std::move(cursor)};
        auto page = co_await chat_call(*agent, *settings, std::move(request));
        co_return cursed::Step<Convos>(std::move(page));
    });
    for (std::size_t page_number = 0; page_number < max_chat_pages; ++page_number) {
        auto page = co_await pages->next();
        if (!page) break;
        for (const auto& view : page->convos) {
            if (auto chat = chat_from(view))
                send_chat_updated(client, message_tx, std::move(*chat), only_changed, "message_tx closed!");
        }
    }
}

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::NewChat action) {
    auto members = parse_identifiers(action.members);
    convo::GetConvoForMembers request{.members = std::move(members)};
    auto answer = co_await chat_call(*client.service, *client.settings, std::move(request));
    if (!answer) {
        logging::error(target, "NewChat {}", answer.error());
        co_return send_failure(message_tx, std::move(action), reason_for_people(answer.error()));
    }
    if (auto chat = chat_from(answer->convo)) send(message_tx, message::NewChat{std::move(*chat)}, "message_tx gone!");
}

// The id is in the watch set already (apply_watch), before this round trip.
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::WatchChat action) {
    auto view = co_await client.get_convo(action.chat_id);
    if (view) {
        if (auto chat = chat_from(*view))
            send_chat_updated(client, message_tx, std::move(*chat), false, "message_tx closed!");
    } else {
        logging::error(target, "get_convo {:?}: {:?}", action.chat_id, view.error());
    }
    std::optional<std::string> newest;
    co_await client.send_chat_messages(message_tx, std::move(action.chat_id), std::move(newest), true);
}

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::FetchChat action) {
    auto failed = co_await client.send_chat_messages(message_tx, action.chat_id, action.cursor, true);
    if (failed) send_failure(message_tx, std::move(action), reason_for_people(*failed));
}

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::FetchNewChatMessages action) {
    // Every three seconds while the window is open: an unchanged answer would only repeat what it shows.
    std::optional<std::string> newest;
    co_await client.send_chat_messages(message_tx, std::move(action.chat_id), std::move(newest), false, true);
}

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::NewChatReply action) {
    convo::SendMessage request{.convo_id = action.chat_id, .message = {action.text}};
    auto sent = co_await chat_call(*client.service, *client.settings, std::move(request));
    if (!sent) {
        logging::error(target, "NewChatReply {:?}: {:?}", action.chat_id, sent.error());
        co_return send_failure(message_tx, std::move(action), reason_for_people(sent.error()));
    }
    // The view's own conversation id is not read: the reply belongs to the action's.
    send(message_tx, message::NewChatMessage{to_chat_message(action.chat_id, *sent)}, "message_tx closed!");
    send(message_tx, message::NewChatReplySuccess{std::move(action.chat_id)}, "message_tx closed!");
}

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::MarkRead action) {
    // The whole conversation is marked read: no message id goes out.
    convo::UpdateRead request{.convo_id = action.chat_id};
    auto answer = co_await chat_call(*client.service, *client.settings, std::move(request));
    if (!answer) {
        logging::error(target, "MarkRead {}", answer.error());
        co_return;
    }
    if (auto chat = chat_from(answer->convo))
        send_chat_updated(client, message_tx, std::move(*chat), false, "message_tx gone!");
}

}  // namespace quev_client::bluesky
