#pragma once
// One handler per action: `Client::update` dispatches each action here. A
// handler runs its action to the end and sends its results on `message_tx`;
// a failed send (the result channel gone) is a fatal stop.

#include <quev_client/bluesky/action.hpp>
#include <quev_client/client.hpp>

#include <atproto/error.hpp>

#include <boost/asio/awaitable.hpp>

#include <string>
#include <vector>

namespace quev_client::bluesky {

using boost::asio::awaitable;

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::BlockUser action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::CreateReport action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::FetchChat action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::FetchFeed action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::FetchList action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::FetchNewChatMessages action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::FetchNewFeedMessages action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::FetchNewListMessages action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::GetChats action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::GetFeeds action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::GetLabelers action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::GetLists action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::GetRegionFeatures action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::JustPost action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::LikePost action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::Lists action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::LogOut action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::MarkRead action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::NewChat action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::NewChatReply action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::RefreshBuddies action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::SignOn action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::UnLikePost action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::UnWatchChat action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::UnWatchList action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::UnWatchFeed action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::WatchChat action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::WatchList action);
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::WatchFeed action);

// The DIDs among `members`, in order; every other text is logged and left out.
std::vector<std::string> parse_identifiers(const std::vector<std::string>& members);

// Sends one result; a gone result channel stops the program with `fatal_text`
// ("message_tx closed!" or "message_tx gone!", as each result names).
void send(const MessageTx& message_tx, Message message, std::string_view fatal_text);

// A failed request in words for people: the service's own message when it
// gives one, else what went wrong ("the service could not be reached").
std::string reason_for_people(const atproto::Error& error);

// Tells the window that started `action` that it could not be done, and why
// (`ActionFailed`). For the actions a person started only: polls and
// background fetches fail in the log alone.
void send_failure(const MessageTx& message_tx, Action action, std::string reason);

}  // namespace quev_client::bluesky
