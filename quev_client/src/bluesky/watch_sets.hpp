#pragma once
// The watch sets change in the order the actions were sent: the session
// stream applies each watch or unwatch itself before it starts the action's
// task, whose round trips could otherwise let a later unwatch be undone.

#include <quev_client/bluesky/action.hpp>
#include <quev_client/client.hpp>

#include <boost/asio/awaitable.hpp>

namespace quev_client::bluesky {

// The change to the watch sets that `action` makes (none for most actions).
boost::asio::awaitable<void> apply_watch(const Client& client, const Action& action);

// Back to what a new client watches: no conversation, the built-in list and feed.
boost::asio::awaitable<void> reset_watches(const Client& client);

// Runs the action's handler alone, the watch sets left to the caller.
boost::asio::awaitable<void> run_handler(Client client, MessageTx message_tx, Action action);

}  // namespace quev_client::bluesky
