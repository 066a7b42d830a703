#pragma once
// app.bsky.feed: post views, feed pages, feed generators, and the post and
// like records.

#include <atproto/datetime.hpp>
#include <atproto/error.hpp>
#include <atproto/json.hpp>
#include <atproto/lexicon/actor.hpp>
#include <atproto/lexicon/call.hpp>
#include <atproto/lexicon/decode.hpp>
#include <atproto/lexicon/label.hpp>
#include <atproto/lexicon/repo.hpp>

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace atproto::lexicon::feed {

// app.bsky.feed.post. Reading is lenient about fields this client does not
// use (facets, embeds...); writing gives exactly the fields set here.
struct PostRecord {
    static constexpr std::string_view type_id = "app.bsky.feed.post";

    // #replyRef
    struct Reply {
        repo::StrongRef root;
        repo::StrongRef parent;

        static Result<Reply> from_json(const boost::json::value& v);
        bool operator==(const Reply&) const = default;
    };

    std::string text;
    Datetime created_at;
    std::optional<Reply> reply = {};
    std::vector<std::string> langs = {};

    // Fails when the value is not an object, has another `$type`, or lacks a
    // well-formed `text` or `createdAt`.
    static Result<PostRecord> from_json(const boost::json::value& v);
    // {$type, text, createdAt (six fraction digits, UTC), [reply], [langs]}
    boost::json::value to_json() const;
    bool operator==(const PostRecord&) const = default;
};

// app.bsky.feed.like
struct LikeRecord {
    static constexpr std::string_view type_id = "app.bsky.feed.like";

    repo::StrongRef subject;
    Datetime created_at;

    // {$type, subject {uri, cid}, createdAt (six fraction digits, UTC)}
    boost::json::value to_json() const;
};

// #viewerState of a post.
struct PostViewerState {
    std::optional<std::string> repost;  // URI of the account's repost record
    std::optional<std::string> like;    // URI of the account's like record
    std::optional<bool> thread_muted;
    std::optional<bool> reply_disabled;
    std::optional<bool> embedding_disabled;
    std::optional<bool> pinned;

    static Result<PostViewerState> from_json(const boost::json::value& v);
    bool operator==(const PostViewerState&) const = default;
};

// #postView
struct PostView {
    static constexpr std::string_view type_id = "app.bsky.feed.defs#postView";

    std::string uri;
    std::string cid;
    actor::ProfileViewBasic author;
    json::RawValue record;  // kept as it came; see post_record()
    std::optional<std::int64_t> reply_count;
    std::optional<std::int64_t> repost_count;
    std::optional<std::int64_t> like_count;
    std::optional<std::int64_t> quote_count;
    Datetime indexed_at;
    std::optional<PostViewerState> viewer;
    std::vector<label::Label> labels;
    // The record as a post, read along with the view so that it is not read
    // again; absent when the record is not a post record, or when the view
    // was put together by hand. It follows from `record` and takes no part
    // in comparisons; whoever changes `record` changes or resets it.
    struct ReadAlong {
        std::optional<PostRecord> post;
        bool operator==(const ReadAlong&) const { return true; }
    } record_read = {};

    // The record read as an app.bsky.feed.post: the one read along, else `record` read now.
    Result<PostRecord> post_record() const;

    static Result<PostView> from_json(const boost::json::value& v);
    bool operator==(const PostView&) const = default;
};

// #notFoundPost
struct NotFoundPost {
    static constexpr std::string_view type_id = "app.bsky.feed.defs#notFoundPost";

    std::string uri;
    bool not_found = true;

    static Result<NotFoundPost> from_json(const boost::json::value& v);
    bool operator==(const NotFoundPost&) const = default;
};

// #blockedAuthor
struct BlockedAuthor {
    std::string did;
    std::optional<actor::ViewerState> viewer;

    static Result<BlockedAuthor> from_json(const boost::json::value& v);
    bool operator==(const BlockedAuthor&) const = default;
};

// #blockedPost
struct BlockedPost {
    static constexpr std::string_view type_id = "app.bsky.feed.defs#blockedPost";

    std::string uri;
    bool blocked = true;
    BlockedAuthor author;

    static Result<BlockedPost> from_json(const boost::json::value& v);
    bool operator==(const BlockedPost&) const = default;
};

// The root or parent of a reply.
using ReplyPost = std::variant<PostView, NotFoundPost, BlockedPost, Unknown>;

// #replyRef of a feed item.
struct ReplyRef {
    ReplyPost root;
    ReplyPost parent;
    std::optional<actor::ProfileViewBasic> grandparent_author;

    static Result<ReplyRef> from_json(const boost::json::value& v);
    bool operator==(const ReplyRef&) const = default;
};

// #reasonRepost: the item is in the feed because `by` reposted it.
struct ReasonRepost {
    static constexpr std::string_view type_id = "app.bsky.feed.defs#reasonRepost";

    actor::ProfileViewBasic by;
    std::optional<std::string> uri;  // the repost record
    std::optional<std::string> cid;
    Datetime indexed_at;

    static Result<ReasonRepost> from_json(const boost::json::value& v);
    bool operator==(const ReasonRepost&) const = default;
};

// #reasonPin: the item is the author's pinned post.
struct ReasonPin {
    static constexpr std::string_view type_id = "app.bsky.feed.defs#reasonPin";

    static Result<ReasonPin> from_json(const boost::json::value& v);
    bool operator==(const ReasonPin&) const = default;
};

using Reason = std::variant<ReasonRepost, ReasonPin, Unknown>;

// #feedViewPost: one item of a feed page.
struct FeedViewPost {
    PostView post;
    std::optional<ReplyRef> reply;
    std::optional<Reason> reason;
    std::optional<std::string> feed_context;

    static Result<FeedViewPost> from_json(const boost::json::value& v);
    bool operator==(const FeedViewPost&) const = default;
};

// The answer of getTimeline, getFeed, getListFeed and getAuthorFeed.
struct FeedPage {
    std::vector<FeedViewPost> feed;
    std::optional<std::string> cursor;  // absent on the last page

    static Result<FeedPage> from_json(const boost::json::value& v);
    bool operator==(const FeedPage&) const = default;
};

struct GetTimeline {
    static constexpr std::string_view nsid = "app.bsky.feed.getTimeline";
    using Output = FeedPage;

    std::optional<std::string> algorithm = {};
    std::optional<std::int64_t> limit = {};
    std::optional<std::string> cursor = {};

    Params to_params() const;
};

struct GetFeed {
    static constexpr std::string_view nsid = "app.bsky.feed.getFeed";
    using Output = FeedPage;

    std::string feed;  // the feed generator's AT-URI
    std::optional<std::int64_t> limit = {};
    std::optional<std::string> cursor = {};

    Params to_params() const;
};

struct GetListFeed {
    static constexpr std::string_view nsid = "app.bsky.feed.getListFeed";
    using Output = FeedPage;

    std::string list;  // the list's AT-URI
    std::optional<std::int64_t> limit = {};
    std::optional<std::string> cursor = {};

    Params to_params() const;
};

struct GetAuthorFeed {
    static constexpr std::string_view nsid = "app.bsky.feed.getAuthorFeed";
    using Output = FeedPage;

    std::string actor;  // DID or handle
    std::optional<std::int64_t> limit = {};
    std::optional<std::string> cursor = {};
    std::optional<std::string> filter = {};  // "posts_with_replies", "posts_and_author_threads", ...
    std::optional<bool> include_pins = {};

    Params to_params() const;
};

struct GetPostsOutput {
    std::vector<PostView> posts;

    static Result<GetPostsOutput> from_json(const boost::json::value& v);
    bool operator==(const GetPostsOutput&) const = default;
};

struct GetPosts {
    static constexpr std::string_view nsid = "app.bsky.feed.getPosts";
    using Output = GetPostsOutput;

    std::vector<std::string> uris;

    Params to_params() const;
};

// #generatorView
struct GeneratorView {
    std::string uri;
    std::string cid;
    std::string did;
    actor::ProfileView creator;
    std::string display_name;
    std::optional<std::string> description;
    std::optional<std::string> avatar;
    std::optional<std::int64_t> like_count;
    std::optional<bool> accepts_interactions;
    std::vector<label::Label> labels;
    std::optional<std::string> viewer_like;  // viewer.like
    Datetime indexed_at;

    static Result<GeneratorView> from_json(const boost::json::value& v);
    bool operator==(const GeneratorView&) const = default;
};

struct GetFeedGeneratorsOutput {
    std::vector<GeneratorView> feeds;

    static Result<GetFeedGeneratorsOutput> from_json(const boost::json::value& v);
    bool operator==(const GetFeedGeneratorsOutput&) const = default;
};

struct GetFeedGenerators {
    static constexpr std::string_view nsid = "app.bsky.feed.getFeedGenerators";
    using Output = GetFeedGeneratorsOutput;

    std::vector<std::string> feeds;  // AT-URIs

    Params to_params() const;
};

}  // namespace atproto::lexicon::feed
