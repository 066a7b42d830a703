#include <atproto/lexicon/feed.hpp>

#include "lexicon_fields.hpp"
#include "lexicon_one_pass.hpp"

namespace atproto::lexicon::feed {

using detail::add_param;
using detail::Fields;
using detail::fill_fields;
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

std::optional<Error> fill(const json::value& v, PostViewerState& out) { return fill_fields(v, out); }

Result<PostViewerState> PostViewerState::from_json(const json::value& v) {
    return detail::from_fill<PostViewerState>(v);
}

std::optional<Error> fill(const json::value& v, PostView& out) { return fill_fields(v, out); }

Result<PostView> PostView::from_json(const json::value& v) { return detail::from_fill<PostView>(v); }

Result<PostRecord> PostView::post_record() const {
    Result<PostRecord> out = std::unexpected(Error::decode("not read"));
    auto parsed = detail::parse_and(record.text(), [&](const json::value& v) -> Result<void> {
        out = PostRecord::from_json(v);
        return {};
    });
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    return out;
}

std::optional<Error> fill(const json::value& v, NotFoundPost& out) { return fill_fields(v, out); }

Result<NotFoundPost> NotFoundPost::from_json(const json::value& v) { return detail::from_fill<NotFoundPost>(v); }

std::optional<Error> fill(const json::value& v, BlockedAuthor& out) { return fill_fields(v, out); }

Result<BlockedAuthor> BlockedAuthor::from_json(const json::value& v) { return detail::from_fill<BlockedAuthor>(v); }

std::optional<Error> fill(const json::value& v, BlockedPost& out) { return fill_fields(v, out); }

Result<BlockedPost> BlockedPost::from_json(const json::value& v) { return detail::from_fill<BlockedPost>(v); }

std::optional<Error> fill(const json::value& v, ReplyRef& out) { return fill_fields(v, out); }

Result<ReplyRef> ReplyRef::from_json(const json::value& v) { return detail::from_fill<ReplyRef>(v); }

std::optional<Error> fill(const json::value& v, ReasonRepost& out) { return fill_fields(v, out); }

Result<ReasonRepost> ReasonRepost::from_json(const json::value& v) { return detail::from_fill<ReasonRepost>(v); }

std::optional<Error> fill(const json::value& v, ReasonPin& out) { return fill_fields(v, out); }

Result<ReasonPin> ReasonPin::from_json(const json::value& v) { return detail::from_fill<ReasonPin>(v); }

std::optional<Error> fill(const json::value& v, FeedViewPost& out) { return fill_fields(v, out); }

Result<FeedViewPost> FeedViewPost::from_json(const json::value& v) { return detail::from_fill<FeedViewPost>(v); }

std::optional<Error> fill(const json::value& v, FeedPage& out) { return fill_fields(v, out); }

Result<FeedPage> FeedPage::from_json(const json::value& v) { return detail::from_fill<FeedPage>(v); }

bool read_in_one_pass(std::string_view body, FeedPage& out) { return detail::one_pass::read_body(body, out); }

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

std::optional<Error> fill(const json::value& v, GetPostsOutput& out) { return fill_fields(v, out); }

Result<GetPostsOutput> GetPostsOutput::from_json(const json::value& v) { return detail::from_fill<GetPostsOutput>(v); }

bool read_in_one_pass(std::string_view body, GetPostsOutput& out) { return detail::one_pass::read_body(body, out); }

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

Result<GetFeedGeneratorsOutput> GetFeedGeneratorsOutput::from_json(const json::value& v) {
    return detail::from_fill<GetFeedGeneratorsOutput>(v);
}

Params GetFeedGenerators::to_params() const {
    Params params;
    add_param(params, "feeds", feeds);
    return params;
}

}  // namespace atproto::lexicon::feed
