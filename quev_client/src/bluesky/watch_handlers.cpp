// Ending the polling of a conversation, list or feed, and log-out's place in
// the dispatch.

#include <quev_client/bluesky/handlers.hpp>

#include <string>

namespace quev_client::bluesky {

namespace {
// The write lock is held for the removal only.
awaitable<void> unwatch(WatchSet& set, const std::string& id) {
    auto ids = co_await set.write();
    ids->erase(id);
}
}  // namespace

awaitable<void> handle(const Client& client, const MessageTx&, action::UnWatchChat action) {
    co_await unwatch(*client.watched_chats, action.chat_id);
}

// The home timeline and the mutuals' feed are always watched.
awaitable<void> handle(const Client& client, const MessageTx&, action::UnWatchList action) {
    if (action.list_id == "Following") co_return;
    co_await unwatch(*client.watched_lists, action.list_id);
}

awaitable<void> handle(const Client& client, const MessageTx&, action::UnWatchFeed action) {
    if (action.feed_id == "Mutuals") co_return;
    co_await unwatch(*client.watched_feeds, action.feed_id);
}

// The session stream logs out itself and never hands LogOut over.
awaitable<void> handle(const Client&, const MessageTx&, action::LogOut) { co_return; }

}  // namespace quev_client::bluesky
