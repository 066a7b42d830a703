// Posting, replying, liking and unliking.

#include "own_records.hpp"

#include <quev_client/bluesky/conversions.hpp>
#include <quev_client/bluesky/handlers.hpp>
#include <quev_client/bluesky/posts_feeds.hpp>

#include <atproto/calls.hpp>
#include <logging/log.hpp>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace quev_client {

boost::asio::awaitable<atproto::Result<atproto::lexicon::feed::PostView>> Client::get_post(std::string uri) const {
    atproto::lexicon::feed::GetPosts request{.uris = {std::move(uri)}};
    auto answer = co_await atproto::get_posts(*service, std::move(request));
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    if (answer->posts.empty()) co_return std::unexpected(atproto::Error::invalid("post not found"));
    co_return std::move(answer->posts.front());
}

}  // namespace quev_client

namespace quev_client::bluesky {

namespace {

constexpr std::string_view target = "quev_client::bluesky";

namespace feed = atproto::lexicon::feed;
using atproto::lexicon::repo::StrongRef;
using namespace std::chrono_literals;

// The service shows a new post a moment after creating it (it indexes it
// first): it is looked up after each of these pauses, about 3 s in all,
// until it is there. Later, the 30-second poll brings it as any other post.
constexpr std::array<std::chrono::milliseconds, 6> index_pauses{100ms, 200ms, 300ms, 500ms, 800ms, 1200ms};

// Sends the post as shown under `list_id` once the service shows it, looking
// after each pause; whether it was sent. Nothing without a session.
awaitable<bool> show_own_post(const Client& client, const MessageTx& message_tx, const std::string& uri,
                              const std::string& list_id, std::span<const std::chrono::milliseconds> pauses) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    for (const auto pause : pauses) {
        timer.expires_after(pause);
        co_await timer.async_wait(boost::asio::use_awaitable);
        const auto own_did = client.service->did();
        if (!own_did) co_return false;
        const auto view = co_await client.get_post(uri);
        if (!view) continue;  // not indexed yet, or not reached: the next pause
        auto shown = to_feed_message(*own_did, list_id, *view);
        if (!shown) co_return false;
        send(message_tx, message::NewListMessage{std::move(*shown)}, "message_tx closed!");
        co_return true;
    }
    co_return false;
}

}  // namespace

StrongRef reply_root_of(const feed::PostRecord& parent_record, const StrongRef& parent) {
    return parent_record.reply ? parent_record.reply->root : parent;
}

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::JustPost action) {
    const feed::PostRecord post{.text = action.text, .created_at = Datetime::now()};
    const auto created = co_await create_own_record(*client.service, post);
    if (!created) {
        logging::error(target, "JustPost {:?}: {}", action.id, created.error());
        co_return send_failure(message_tx, std::move(action), reason_for_people(created.error()));
    }
    send(message_tx, message::JustPostSuccess{action.id}, "message_tx closed!");
    co_await show_own_post(client, message_tx, created->uri, action.id, index_pauses);
}

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::Lists action) {
    const auto& reply = std::get<lists_action::ReplyToPost>(action.action);
    const auto fail = [&](const atproto::Error& error) {
        logging::error(target, "{}: {}", action.action, error);
        send_failure(message_tx, action, reason_for_people(error));
    };

    const auto parent_view = co_await client.get_post(reply.parent_id);
    if (!parent_view) co_return fail(parent_view.error());
    const auto parent_record = parent_view->post_record();
    if (!parent_record) co_return fail(parent_record.error());

    // The window's root_id is not trusted: the parent knows its thread.
    StrongRef parent{.uri = parent_view->uri, .cid = parent_view->cid};
    StrongRef root = reply_root_of(*parent_record, parent);
    const feed::PostRecord post{.text = reply.text,
                                .created_at = Datetime::now(),
                                .reply = feed::PostRecord::Reply{std::move(root), std::move(parent)}};
    const auto created = co_await create_own_record(*client.service, post);
    if (!created) co_return fail(created.error());

    // Shown before the success when the service has it at once; else after
    // it, when it is indexed, so the editor is not held up meanwhile.
    const std::array<std::chrono::milliseconds, 1> at_once{0ms};
    const bool shown = co_await show_own_post(client, message_tx, created->uri, action.list_id, at_once);
    send(message_tx, message::JustPostSuccess{action.list_id}, "message_tx closed!");
    if (!shown) co_await show_own_post(client, message_tx, created->uri, action.list_id, index_pauses);
}

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::LikePost action) {
    feed::GetPosts request{.uris = {action.uri}};
    const auto posts = co_await atproto::get_posts(*client.service, std::move(request));
    if (!posts) {
        logging::error(target, "LikePost get_posts {}: {}", action.uri, posts.error());
        co_return send_failure(message_tx, std::move(action), reason_for_people(posts.error()));
    }
    if (posts->posts.empty()) {
        logging::error(target, "LikePost get_posts {}: not found", action.uri);
        co_return send_failure(message_tx, std::move(action), "the post could not be found");
    }
    const feed::LikeRecord like{.subject = {.uri = action.uri, .cid = posts->posts.front().cid},
                                .created_at = Datetime::now()};
    auto created = co_await create_own_record(*client.service, like);
    if (!created) {
        logging::error(target, "LikePost create_record {}: {}", action.uri, created.error());
        co_return send_failure(message_tx, std::move(action), reason_for_people(created.error()));
    }
    send(message_tx, message::PostLiked{.post_id = action.uri, .like_id = std::move(created->uri)}, "message_tx gone!");
}

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::UnLikePost action) {
    const auto deleted = co_await client.service->delete_record(action.like_id);
    if (!deleted) {
        logging::error(target, "UnLikePost delete_record: {}", deleted.error());
        co_return send_failure(message_tx, std::move(action), reason_for_people(deleted.error()));
    }
    send(message_tx, message::PostUnLiked{action.post_id}, "message_tx gone!");
}

}  // namespace quev_client::bluesky
