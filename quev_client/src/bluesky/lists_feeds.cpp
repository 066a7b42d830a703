// The buddy list's lists and feeds: announcing them, and watching and
// fetching their posts.

#include <quev_client/bluesky/handlers.hpp>
#include <quev_client/bluesky/posts_feeds.hpp>

#include <atproto/calls.hpp>
#include <logging/log.hpp>

#include <string>
#include <utility>

namespace quev_client::bluesky {

namespace {

constexpr std::string_view target = "quev_client::bluesky";

namespace actor = atproto::lexicon::actor;
namespace feed = atproto::lexicon::feed;

// The saved item as the service's SavedFeed, fields as it names them.
std::string saved_feed_form(const actor::SavedFeed& item) {
    debug::Out out;
    debug::record(out, "SavedFeed", debug::field("id", item.id), debug::field("pinned", item.pinned),
                  debug::field("type", item.type), debug::field("value", item.value));
    return out;
}

}  // namespace

ListFeed builtin_list_feed(std::string_view name, const Datetime& now) {
    return ListFeed{.id = std::string(name), .title = std::string(name), .sort_at = now.add_months(24)};
}

std::vector<std::string> saved_feed_uris(std::span<const actor::SavedFeed> items) {
    std::vector<std::string> uris;
    for (const auto& item : items) {
        if (item.type != "feed") continue;
        logging::debug(target, "feed: {}", saved_feed_form(item));
        uris.push_back(item.value);
    }
    return uris;
}

ListFeed list_feed_from_generator(const feed::GeneratorView& view, const Datetime& now) {
    return ListFeed{.id = view.uri, .title = view.display_name, .sort_at = now};
}

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::GetFeeds action) {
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
        auto entry = list_feed_from_generator(view, Datetime::now());
        logging::debug(target, "{}", debug::to_string(entry));
        send(message_tx, message::NewFeed{std::move(entry)}, "message_tx closed!");
    }
}

}  // namespace quev_client::bluesky
