#pragma once
// The entries and helpers that the list, feed and post actions share (the
// conversions of views are in conversions.hpp).

#include <quev_client/bluesky/list_feed.hpp>

#include <atproto/datetime.hpp>
#include <atproto/lexicon/actor.hpp>
#include <atproto/lexicon/feed.hpp>
#include <atproto/lexicon/repo.hpp>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quev_client::bluesky {

// The built-in list (the home timeline) and feed (the mutuals' timeline).
inline constexpr std::string_view following = "Following";
inline constexpr std::string_view mutuals = "Mutuals";

// The entry of a built-in list or feed: id and title are the name; it sorts
// 24 calendar months after `now`, so it stays at the top.
ListFeed builtin_list_feed(std::string_view name, const Datetime& now);

// The generator URIs among the saved items (type exactly "feed"), in order.
std::vector<std::string> saved_feed_uris(std::span<const atproto::lexicon::actor::SavedFeed> items);

// The root of a reply to `parent`: the parent's own root when it is a reply,
// else the parent itself.
atproto::lexicon::repo::StrongRef reply_root_of(const atproto::lexicon::feed::PostRecord& parent_record,
                                                const atproto::lexicon::repo::StrongRef& parent);

}  // namespace quev_client::bluesky
