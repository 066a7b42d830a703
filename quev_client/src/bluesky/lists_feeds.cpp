// The buddy list's lists and feeds: announcing them and fetching their
// posts (watching them is beside unwatching, in watch_handlers.cpp).

#include <quev_client/bluesky/conversions.hpp>
#include <quev_client/bluesky/handlers.hpp>
#include <quev_client/bluesky/posts_feeds.hpp>

#include <atproto/calls.hpp>
#include <atproto/lexicon/graph.hpp>
#include <logging/log.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace quev_client::bluesky {

namespace debug = logging::debug_form;

namespace {

constexpr std::string_view target = "quev_client::bluesky";

namespace actor = atproto::lexicon::actor;
namespace feed = atproto::lexicon::feed;
namespace graph = atproto::lexicon::graph;

// GetLists announces at most this many of the user's lists.
constexpr std::size_t max_lists = 100;

// The saved item as the service's SavedFeed, fields as it names them.
std::string saved_feed_form(const actor::SavedFeed& item) {
    // The form is built directly with record for this one log line, so no debug_fmt overload for
    // the service's type is needed.
    debug::Out out;
    debug::record(out, "SavedFeed", debug::field("id", item.id), debug::field("pinned", item.pinned),
                  debug::field("type", item.type), debug::field("value", item.value));
    return out;
}

}  // namespace

// The name serves as both id and title, and the handlers recognise a built-in entry by that id, so
// it must not be changed for display. Dating it 24 months ahead puts it later than entries dated
// now: made in May 2024, it sorts as May 2026.
ListFeed builtin_list_feed(std::string_view name, const Datetime& now) {
    return ListFeed{.id = std::string(name), .title = std::string(name), .sort_at = now.add_months(24)};
}

std::vector<std::string> saved_feed_uris(std::span<const actor::SavedFeed> items) {
    std::vector<std::string> uris;
    for (const auto& item : items) {
        // Saved items can be of other types, whose values are not feed generators and must not
        // reach the request. The order of the rest is kept, and so are duplicates.
        if (item.type != "feed") continue;
        logging::debug(target, "feed: {}", saved_feed_form(item));
        uris.push_back(item.value);
    }
    return uris;
}

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::GetFeeds action) {
    // Sent before any request, so the built-in feed is announced even when the saved feeds aren't
    // asked for or can't be fetched.
    send(message_tx, message::NewFeed{builtin_list_feed(mutuals, Datetime::now())}, "message_tx closed!");
    if (!action.all) co_return;

    const auto preferences = co_await atproto::get_preferences(*client.service);
    if (!preferences) {
        logging::debug(target, "failed to get preferences");
        co_return;
    }
    // Asked even for no feeds: the answer is then simply empty.
    feed::GetFeedGenerators request{.feeds = saved_feed_uris(preferences->saved_feeds())};
    const auto generators = co_await atproto::get_feed_generators(*client.service, std::move(request));
    if (!generators) {
        logging::debug(target, "failed to fetch feeds: {}", generators.error());
        co_return;
    }
    for (const auto& view : generators->feeds) {
        auto entry = to_list_feed(view, Datetime::now());
        // Logged before the next line moves the entry into its message.
        logging::debug(target, "{}", debug::to_string(entry));
        send(message_tx, message::NewFeed{std::move(entry)}, "message_tx closed!");
    }
}

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::GetLists) {
    // This entry isn't counted below, so a user with 100 lists or more gets 101 announcements in
    // all.
    send(message_tx, message::NewList{builtin_list_feed(following, Datetime::now())}, "message_tx closed!");
    // The own DID is read before every page: a log-out meanwhile ends the paging.
    auto pages = cursed::cursed<graph::GetListsOutput>(
        [agent = client.service](std::optional<std::string> cursor) -> awaitable<cursed::Step<graph::GetListsOutput>> {
            auto did = agent->did();
            if (!did) {
                logging::error(target, "logged out");
                co_return std::nullopt;
            }
            // Named: g++ 12 mishandles temporaries inside co_await expressions.
            graph::GetLists request{.actor = std::move(*did), .cursor = std::move(cursor)};
            auto page = co_await atproto::get_lists(*agent, std::move(request));
            // The result is converted whole, so an error becomes a failed step and a page becomes
            // the next output.
            co_return cursed::Step<graph::GetListsOutput>(std::move(page));
        });
    std::size_t sent = 0;
    // The loop ends in the same way after the last page, a log-out or a failed request; lists
    // already announced stay announced.
    while (auto page = co_await pages->next()) {
        for (const auto& list : page->lists) {
            send(message_tx, message::NewList{to_list_feed(list, Datetime::now())}, "message_tx closed!");
            // Stopping here also keeps the stream from asking for the next page.
            if (++sent == max_lists) co_return;
        }
    }
}

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::FetchList action) {
    // The id and cursor are copied, because on failure the whole action is sent back with the
    // reason.
    auto failed = co_await client.timeline_or_list(message_tx, action.list_id, action.cursor, true);
    if (failed) send_failure(message_tx, std::move(action), reason_for_people(*failed));
}

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::FetchNewListMessages action) {
    // An empty cursor starts at the newest posts. The last argument below limits the poll to
    // changed pages, and its result is dropped, so a failed poll sends no failure message.
    std::optional<std::string> newest;
    co_await client.timeline_or_list(message_tx, std::move(action.list_id), std::move(newest), true, true);
}

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::FetchFeed action) {
    // The mutual timeline is filtered after fetching, so one page may leave few posts; two are
    // read for it. Other feeds ignore this number.
    const std::size_t pages = action.feed_id == mutuals ? 2 : 1;
    auto failed = co_await client.fetch_feed_messages(message_tx, action.feed_id, action.cursor, pages);
    if (failed) send_failure(message_tx, std::move(action), reason_for_people(*failed));
}

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::FetchNewFeedMessages action) {
    std::optional<std::string> newest;
    // Polls one page even for the mutual timeline and, like the list poll, sends only what
    // changed.
    co_await client.fetch_feed_messages(message_tx, std::move(action.feed_id), std::move(newest), 1, true);
}

}  // namespace quev_client::bluesky
