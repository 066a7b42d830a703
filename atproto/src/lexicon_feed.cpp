/*
 * Decodes feed answers and builds the JSON records and query parameters for feed calls. A PostView
 * is read by its field list, then its `record` is read a second time as a post from the same
 * tokens; `post_record` hands out that result or falls back to decoding the stored text. The
 * `to_json` methods go the other way for posts and likes, and the `to_params` methods turn a
 * request's members into named parameters.
 */
#include <atproto/lexicon/feed.hpp>

#include "lexicon_fields.hpp"

namespace atproto::lexicon {

namespace json = boost::json;

QUEV_LEXICON_DECODED(feed::PostRecord::Reply)
QUEV_LEXICON_DECODED(feed::PostRecord)
QUEV_LEXICON_DECODED(feed::PostViewerState)
QUEV_LEXICON_DECODED(feed::PostView)
QUEV_LEXICON_DECODED(feed::NotFoundPost)
QUEV_LEXICON_DECODED(feed::BlockedAuthor)
QUEV_LEXICON_DECODED(feed::BlockedPost)
QUEV_LEXICON_DECODED(feed::ReplyRef)
QUEV_LEXICON_DECODED(feed::ReasonRepost)
QUEV_LEXICON_DECODED(feed::ReasonPin)
QUEV_LEXICON_DECODED(feed::FeedViewPost)
QUEV_LEXICON_DECODED(feed::FeedPage)
QUEV_LEXICON_DECODED(feed::GetPostsOutput)
QUEV_LEXICON_DECODED(feed::GeneratorView)
QUEV_LEXICON_DECODED(feed::GetFeedGeneratorsOutput)

namespace detail {

Failure read(const Token* t, feed::PostRecord& out) {
    if (t->kind == Token::Kind::object) {
        // A record without `$type` passes; one whose `$type` is not a string or names another type
        // fails before its fields are read.
        const Token* type = last_member(t, "$type");
        if (type && (type->kind != Token::Kind::string || type->view() != feed::PostRecord::type_id)) {
            return Error::decode("not an app.bsky.feed.post record");
        }
    }
    return read_object(t, out, [](const auto&) {});
}

Failure read(const Token* t, feed::PostView& out) {
    return read_object(t, out, [&](const auto& at) {
        // From the same tokens: the client reads every post's record.
        feed::PostRecord post;
        // A failed read is dropped: the view still decodes and `record_read.post` stays unset. The
        // post's reader dereferences its token at once, so this slot must hold one; `record` has
        // to stay a required field.
        if (!read(at[field_index<feed::PostView>("record")], post)) out.record_read.post = std::move(post);
    });
}

}  // namespace detail

namespace feed {

using detail::add_param;

json::value PostRecord::to_json() const {
    json::object out;
    out["$type"] = type_id;
    out["text"] = text;
    out["createdAt"] = created_at.to_record_string();
    if (reply) out["reply"] = {{"root", reply->root.to_json()}, {"parent", reply->parent.to_json()}};
    // An empty list is left out altogether. The reader takes the default for a missing `langs`, so
    // a post without languages reads back the same.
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

Result<PostRecord> PostView::post_record() const {
    if (record_read.post) return *record_read.post;
    // Reached when the record did not read as a post. Nothing is stored, so each call decodes the
    // text again and passes on any error.
    return decode<PostRecord>(record.text());
}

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

Params GetPosts::to_params() const {
    Params params;
    add_param(params, "uris", uris);
    return params;
}

Params GetFeedGenerators::to_params() const {
    Params params;
    add_param(params, "feeds", feeds);
    return params;
}

}  // namespace feed

}  // namespace atproto::lexicon
