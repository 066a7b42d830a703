#pragma once
// One post of a feed or list.

#include <logging/debug_form.hpp>
#include <quev_client/bluesky/buddy.hpp>
#include <quev_client/datetime.hpp>

#include <atproto/lexicon/feed.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace quev_client::bluesky::feed_message {

struct FeedMessageReply {
    std::string root;    // AT URI of the thread's root post
    std::string parent;  // AT URI of the post replied to

    bool operator==(const FeedMessageReply&) const = default;
};

struct Stats {
    std::int64_t likes = 0;
    std::int64_t quotes = 0;
    std::int64_t replies = 0;
    std::int64_t reposts = 0;

    bool operator==(const Stats&) const = default;
};

struct FeedMessage {
    std::string id;  // the post's AT URI
    std::string cid;
    Datetime created_at;  // the post record's own creation time
    std::string list_id;  // the feed or list it was fetched for
    buddy::List list;
    std::optional<FeedMessageReply> reply_to;
    Datetime sort_at;
    Stats stats;
    std::string text;
    buddy::User user;                  // the author
    std::optional<std::string> liked;  // the URI of the user's like record of this post

    bool operator==(const FeedMessage&) const = default;
};

void debug_fmt(logging::debug_form::Out& out, const FeedMessageReply& value);
void debug_fmt(logging::debug_form::Out& out, const Stats& value);
void debug_fmt(logging::debug_form::Out& out, const FeedMessage& value);

}  // namespace quev_client::bluesky::feed_message

namespace quev_client::bluesky {
using feed_message::FeedMessage;
using feed_message::FeedMessageReply;
using feed_message::Stats;
}  // namespace quev_client::bluesky
