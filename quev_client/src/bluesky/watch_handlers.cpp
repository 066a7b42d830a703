// Starting and ending the polling of a list or feed, ending that of a
// conversation, and log-out's place in the dispatch.

#include <quev_client/bluesky/handlers.hpp>
#include <quev_client/bluesky/posts_feeds.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace quev_client::bluesky {

namespace {
// The write lock is held for the one insertion or removal only, never across
// a request, so the 30-second tick never waits on the network.
awaitable<void> watch(WatchSet& set, const std::string& id) {
    auto ids = co_await set.write();
    ids->insert(id);
}

awaitable<void> unwatch(WatchSet& set, const std::string& id) {
    auto ids = co_await set.write();
    ids->erase(id);
}
}  // namespace

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::WatchList action) {
    co_await watch(*client.watched_lists, action.list_id);
    std::optional<std::string> newest;
    co_await client.timeline_or_list(message_tx, std::move(action.list_id), std::move(newest), true);
}

// The mutuals' feed is the home timeline filtered, so it takes more pages to
// fill a window.
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::WatchFeed action) {
    co_await watch(*client.watched_feeds, action.feed_id);
    const std::size_t pages = action.feed_id == mutuals ? 10 : 1;
    std::optional<std::string> newest;
    co_await client.fetch_feed_messages(message_tx, std::move(action.feed_id), std::move(newest), pages);
}

awaitable<void> handle(const Client& client, const MessageTx&, action::UnWatchChat action) {
    co_await unwatch(*client.watched_chats, action.chat_id);
}

// The home timeline and the mutuals' feed are always watched.
awaitable<void> handle(const Client& client, const MessageTx&, action::UnWatchList action) {
    if (action.list_id == following) co_return;
    co_await unwatch(*client.watched_lists, action.list_id);
}

awaitable<void> handle(const Client& client, const MessageTx&, action::UnWatchFeed action) {
    if (action.feed_id == mutuals) co_return;
    co_await unwatch(*client.watched_feeds, action.feed_id);
}

// The session stream logs out itself and never hands LogOut over.
awaitable<void> handle(const Client&, const MessageTx&, action::LogOut) { co_return; }

}  // namespace quev_client::bluesky
