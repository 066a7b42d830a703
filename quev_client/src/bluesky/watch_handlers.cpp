// Starting and ending the polling of a conversation, list or feed, and
// log-out's place in the dispatch.

#include "watch_sets.hpp"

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

awaitable<void> reset(WatchSet& set, std::string_view builtin) {
    auto ids = co_await set.write();
    ids->clear();
    if (!builtin.empty()) ids->emplace(builtin);
}
}  // namespace

// The home timeline and the mutuals' feed are always watched: unwatching
// them changes nothing and takes no lock. A window that starts watching gets
// its next poll's answer whatever it brings, also when its own first fetch failed.
awaitable<void> apply_watch(const Client& client, const Action& action) {
    if (const auto* a = std::get_if<action::WatchChat>(&action)) {
        client.chat_polls->forget(a->chat_id);
        client.chat_poll_bodies->forget(a->chat_id);
        co_await watch(*client.watched_chats, a->chat_id);
    } else if (const auto* a = std::get_if<action::UnWatchChat>(&action)) {
        co_await unwatch(*client.watched_chats, a->chat_id);
    } else if (const auto* a = std::get_if<action::WatchList>(&action)) {
        client.list_polls->forget(a->list_id);
        co_await watch(*client.watched_lists, a->list_id);
    } else if (const auto* a = std::get_if<action::UnWatchList>(&action); a && a->list_id != following) {
        co_await unwatch(*client.watched_lists, a->list_id);
    } else if (const auto* a = std::get_if<action::WatchFeed>(&action)) {
        client.list_polls->forget(a->feed_id);
        co_await watch(*client.watched_feeds, a->feed_id);
    } else if (const auto* a = std::get_if<action::UnWatchFeed>(&action); a && a->feed_id != mutuals) {
        co_await unwatch(*client.watched_feeds, a->feed_id);
    }
}

awaitable<void> reset_watches(const Client& client) {
    co_await reset(*client.watched_chats, {});
    co_await reset(*client.watched_lists, following);
    co_await reset(*client.watched_feeds, mutuals);
}

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::WatchList action) {
    std::optional<std::string> newest;
    co_await client.timeline_or_list(message_tx, std::move(action.list_id), std::move(newest), true);
}

// The mutuals' feed is the home timeline filtered, so it takes more pages to
// fill a window.
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::WatchFeed action) {
    const std::size_t pages = action.feed_id == mutuals ? 10 : 1;
    std::optional<std::string> newest;
    co_await client.fetch_feed_messages(message_tx, std::move(action.feed_id), std::move(newest), pages);
}

// Unwatching is all in apply_watch.
awaitable<void> handle(const Client&, const MessageTx&, action::UnWatchChat) { co_return; }
awaitable<void> handle(const Client&, const MessageTx&, action::UnWatchList) { co_return; }
awaitable<void> handle(const Client&, const MessageTx&, action::UnWatchFeed) { co_return; }

// The session stream logs out itself and never hands LogOut over.
awaitable<void> handle(const Client&, const MessageTx&, action::LogOut) { co_return; }

}  // namespace quev_client::bluesky
