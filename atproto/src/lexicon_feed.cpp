#include <atproto/lexicon/feed.hpp>

#include "lexicon_read.hpp"

namespace atproto::lexicon::feed {

using detail::add_param;
using detail::Fields;
namespace json = boost::json;

std::optional<Error> fill(const json::value& v, PostRecord::Reply& out) {
    return Fields(v).required("root", out.root).required("parent", out.parent).done();
}

Result<PostRecord::Reply> PostRecord::Reply::from_json(const json::value& v) { return detail::from_fill<Reply>(v); }

std::optional<Error> fill(const json::value& v, PostRecord& out) {
    if (const json::object* object = v.if_object()) {
        if (const json::value* type = object->if_contains("$type")) {
            const json::string* name = type->if_string();
            if (!name || *name != PostRecord::type_id) return Error::decode("not an app.bsky.feed.post record");
        }
    }
    return Fields(v)
        .required("text", out.text)
        .required("createdAt", out.created_at)
        .optional("reply", out.reply)
        .or_default("langs", out.langs)
        .done();
}

Result<PostRecord> PostRecord::from_json(const json::value& v) { return detail::from_fill<PostRecord>(v); }

json::value PostRecord::to_json() const {
    json::object out;
    out["$type"] = type_id;
    out["text"] = text;
    out["createdAt"] = created_at.to_record_string();
    if (reply) out["reply"] = {{"root", reply->root.to_json()}, {"parent", reply->parent.to_json()}};
    if (!langs.empty()) {
        json::array array;
        for (const auto& lang : langs) array.emplace_back(lang);
        out["langs"] = std::move(array);
    }
    return out;
}

json::value LikeRecord::to_json() const {
    json::object out;
    out["$type"] = type_id;
    out["subject"] = subject.to_json();
    out["createdAt"] = created_at.to_record_string();
    return out;
}

std::optional<Error> fill(const json::value& v, PostViewerState& out) {
    return Fields(v)
        .lenient("repost", out.repost)
        .optional("like", out.like)
        .lenient("threadMuted", out.thread_muted)
        .lenient("replyDisabled", out.reply_disabled)
        .lenient("embeddingDisabled", out.embedding_disabled)
        .lenient("pinned", out.pinned)
        .done();
}

Result<PostViewerState> PostViewerState::from_json(const json::value& v) { return detail::from_fill<PostViewerState>(v); }

std::optional<Error> fill(const json::value& v, PostView& out) {
    return Fields(v)
        .required("uri", out.uri)
        .required("cid", out.cid)
        .required("author", out.author)
        .required("record", out.record)
        .optional("replyCount", out.reply_count)
        .optional("repostCount", out.repost_count)
        .optional("likeCount", out.like_count)
        .optional("quoteCount", out.quote_count)
        .required("indexedAt", out.indexed_at)
        .optional("viewer", out.viewer)
        .lenient("labels", out.labels)
        .done();
}

Result<PostView> PostView::from_json(const json::value& v) { return detail::from_fill<PostView>(v); }

std::optional<Error> fill(const json::value& v, NotFoundPost& out) {
    return Fields(v).required("uri", out.uri).required("notFound", out.not_found).done();
}

Result<NotFoundPost> NotFoundPost::from_json(const json::value& v) { return detail::from_fill<NotFoundPost>(v); }

std::optional<Error> fill(const json::value& v, BlockedAuthor& out) {
    return Fields(v).required("did", out.did).optional("viewer", out.viewer).done();
}

Result<BlockedAuthor> BlockedAuthor::from_json(const json::value& v) { return detail::from_fill<BlockedAuthor>(v); }

std::optional<Error> fill(const json::value& v, BlockedPost& out) {
    return Fields(v)
        .required("uri", out.uri)
        .required("blocked", out.blocked)
        .required("author", out.author)
        .done();
}

Result<BlockedPost> BlockedPost::from_json(const json::value& v) { return detail::from_fill<BlockedPost>(v); }

std::optional<Error> fill(const json::value& v, ReplyRef& out) {
    return Fields(v)
        .required("root", out.root)
        .required("parent", out.parent)
        .optional("grandparentAuthor", out.grandparent_author)
        .done();
}

Result<ReplyRef> ReplyRef::from_json(const json::value& v) { return detail::from_fill<ReplyRef>(v); }

std::optional<Error> fill(const json::value& v, ReasonRepost& out) {
    return Fields(v)
        .required("by", out.by)
        .optional("uri", out.uri)
        .optional("cid", out.cid)
        .required("indexedAt", out.indexed_at)
        .done();
}

Result<ReasonRepost> ReasonRepost::from_json(const json::value& v) { return detail::from_fill<ReasonRepost>(v); }

std::optional<Error> fill(const json::value& v, ReasonPin&) { return Fields(v).done(); }

Result<ReasonPin> ReasonPin::from_json(const json::value& v) { return detail::from_fill<ReasonPin>(v); }

std::optional<Error> fill(const json::value& v, FeedViewPost& out) {
    return Fields(v)
        .required("post", out.post)
        .optional("reply", out.reply)
        .optional("reason", out.reason)
        .lenient("feedContext", out.feed_context)
        .done();
}

Result<FeedViewPost> FeedViewPost::from_json(const json::value& v) { return detail::from_fill<FeedViewPost>(v); }

std::optional<Error> fill(const json::value& v, FeedPage& out) {
    return Fields(v).required("feed", out.feed).optional("cursor", out.cursor).done();
}

Result<FeedPage> FeedPage::from_json(const json::value& v) { return detail::from_fill<FeedPage>(v); }

Params GetTimeline::to_params() const {
    Params params;
    add_param(params, "algorithm", algorithm);
    add_param(params, "limit", limit);
    add_param(params, "cursor", cursor);
    return params;
}

Params GetFeed::to_params() const {
    Params params;
    add_param(params, "feed", feed);
    add_param(params, "limit", limit);
    add_param(params, "cursor", cursor);
    return params;
}

Params GetListFeed::to_params() const {
    Params params;
    add_param(params, "list", list);
    add_param(params, "limit", limit);
    add_param(params, "cursor", cursor);
    return params;
}

Params GetAuthorFeed::to_params() const {
    Params params;
    add_param(params, "actor", actor);
    add_param(params, "limit", limit);
    add_param(params, "cursor", cursor);
    add_param(params, "filter", filter);
    add_param(params, "includePins", include_pins);
    return params;
}

std::optional<Error> fill(const json::value& v, GetPostsOutput& out) {
    return Fields(v).required("posts", out.posts).done();
}

Result<GetPostsOutput> GetPostsOutput::from_json(const json::value& v) { return detail::from_fill<GetPostsOutput>(v); }

Params GetPosts::to_params() const {
    Params params;
    add_param(params, "uris", uris);
    return params;
}

std::optional<Error> fill(const json::value& v, GeneratorView& out) {
    std::optional<detail::LikeViewer> viewer;
    auto error = Fields(v)
                     .required("uri", out.uri)
                     .lenient("cid", out.cid)
                     .lenient("did", out.did)
                     .lenient("creator", out.creator)
                     .required("displayName", out.display_name)
                     .lenient("description", out.description)
                     .lenient("avatar", out.avatar)
                     .lenient("likeCount", out.like_count)
                     .lenient("acceptsInteractions", out.accepts_interactions)
                     .lenient("labels", out.labels)
                     .lenient("viewer", viewer)
                     .lenient("indexedAt", out.indexed_at)
                     .done();
    if (viewer) out.viewer_like = std::move(viewer->like);
    return error;
}

Result<GeneratorView> GeneratorView::from_json(const json::value& v) { return detail::from_fill<GeneratorView>(v); }

std::optional<Error> fill(const json::value& v, GetFeedGeneratorsOutput& out) {
    return Fields(v).required("feeds", out.feeds).done();
}

Result<GetFeedGeneratorsOutput> GetFeedGeneratorsOutput::from_json(const json::value& v) { return detail::from_fill<GetFeedGeneratorsOutput>(v); }

Params GetFeedGenerators::to_params() const {
    Params params;
    add_param(params, "feeds", feeds);
    return params;
}

}  // namespace atproto::lexicon::feed
