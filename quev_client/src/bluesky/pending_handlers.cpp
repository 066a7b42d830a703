// Actions whose handlers are not written yet: their run is the debug line
// that Client::update writes, and nothing else. Move each into its own file
// when it is written.

#include <quev_client/bluesky/handlers.hpp>

namespace quev_client::bluesky {

awaitable<void> handle(const Client&, const MessageTx&, action::FetchFeed) { co_return; }
awaitable<void> handle(const Client&, const MessageTx&, action::FetchList) { co_return; }
awaitable<void> handle(const Client&, const MessageTx&, action::FetchNewFeedMessages) { co_return; }
awaitable<void> handle(const Client&, const MessageTx&, action::FetchNewListMessages) { co_return; }
awaitable<void> handle(const Client&, const MessageTx&, action::GetLists) { co_return; }
awaitable<void> handle(const Client&, const MessageTx&, action::WatchList) { co_return; }
awaitable<void> handle(const Client&, const MessageTx&, action::WatchFeed) { co_return; }

}  // namespace quev_client::bluesky
