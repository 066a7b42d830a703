#pragma once
// The fields of the views a feed page is made of, listed once: the reader of
// a parsed document (`Fields`) and the one-pass reader of the body
// (lexicon_one_pass.hpp) both go through these lists.
//
// `Schema<T>::fields` is a tuple of fields, each a name, a member and how it
// is taken (the four ways of `Fields`). The order is the order `Fields`
// reads them in, which decides which of two faults is reported.

#include "lexicon_read.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <tuple>

namespace atproto::lexicon::detail {

enum class Take { required, optional, or_default, lenient };

template <Take how, auto member>
struct Field {
    std::string_view name;
};

template <Take how, auto member>
constexpr Field<how, member> field(std::string_view name) {
    return {name};
}

template <typename T>
struct Schema;

template <typename T>
concept HasSchema = requires { Schema<T>::fields; };

template <typename T, Take how, auto member>
void take_field(Fields& fields, T& out, Field<how, member> f) {
    auto& target = out.*member;
    if constexpr (how == Take::required) fields.required(f.name, target);
    if constexpr (how == Take::optional) fields.optional(f.name, target);
    if constexpr (how == Take::or_default) fields.or_default(f.name, target);
    if constexpr (how == Take::lenient) fields.lenient(f.name, target);
}

// Reads each field of `T`'s list through `fields`, in the list's order.
template <HasSchema T>
Fields& read_fields(Fields& fields, T& out) {
    std::apply([&](const auto&... f) { (take_field(fields, out, f), ...); }, Schema<T>::fields);
    return fields;
}

template <HasSchema T>
std::optional<Error> fill_fields(const json::value& v, T& out) {
    Fields fields(v);
    return read_fields(fields, out).done();
}

// The names of `T`'s fields, and which of them must be there.
template <HasSchema T>
constexpr auto field_names() {
    return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; },
                      Schema<T>::fields);
}

template <typename F>
struct IsRequired : std::false_type {};
template <auto member>
struct IsRequired<Field<Take::required, member>> : std::true_type {};

template <HasSchema T>
constexpr std::uint64_t required_mask() {
    return std::apply(
        [](const auto&... f) {
            std::uint64_t mask = 0, bit = 1;
            ((mask |= IsRequired<std::remove_cvref_t<decltype(f)>>::value ? bit : 0, bit <<= 1), ...);
            return mask;
        },
        Schema<T>::fields);
}

}  // namespace atproto::lexicon::detail

// The lists.
namespace atproto::lexicon::detail {

#define QUEV_F(how, type, member, name) field<Take::how, &type::member>(name)

template <>
struct Schema<label::Label> {
    // Only the subject is read by the client; the rest is taken as it comes.
    static constexpr auto fields = std::tuple{
        QUEV_F(lenient, label::Label, src, "src"),  QUEV_F(required, label::Label, uri, "uri"),
        QUEV_F(optional, label::Label, cid, "cid"), QUEV_F(lenient, label::Label, val, "val"),
        QUEV_F(lenient, label::Label, neg, "neg"),  QUEV_F(lenient, label::Label, cts, "cts"),
        QUEV_F(lenient, label::Label, exp, "exp"),
    };
};

template <>
struct Schema<actor::ViewerState> {
    using T = actor::ViewerState;
    static constexpr auto fields = std::tuple{
        QUEV_F(lenient, T, muted, "muted"),
        QUEV_F(lenient, T, blocked_by, "blockedBy"),
        QUEV_F(lenient, T, blocking, "blocking"),
        QUEV_F(optional, T, following, "following"),
        QUEV_F(optional, T, followed_by, "followedBy"),
    };
};

template <>
struct Schema<actor::ProfileViewBasic> {
    using T = actor::ProfileViewBasic;
    // Avatar, labels and creation time are not shown: an odd value there
    // (a year 0000, say) does not cost the profile.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, T, did, "did"),
        QUEV_F(required, T, handle, "handle"),
        QUEV_F(optional, T, display_name, "displayName"),
        QUEV_F(lenient, T, avatar, "avatar"),
        QUEV_F(optional, T, viewer, "viewer"),
        QUEV_F(lenient, T, labels, "labels"),
        QUEV_F(lenient, T, created_at, "createdAt"),
    };
};

template <>
struct Schema<feed::PostViewerState> {
    using T = feed::PostViewerState;
    static constexpr auto fields = std::tuple{
        QUEV_F(lenient, T, repost, "repost"),
        QUEV_F(optional, T, like, "like"),
        QUEV_F(lenient, T, thread_muted, "threadMuted"),
        QUEV_F(lenient, T, reply_disabled, "replyDisabled"),
        QUEV_F(lenient, T, embedding_disabled, "embeddingDisabled"),
        QUEV_F(lenient, T, pinned, "pinned"),
    };
};

template <>
struct Schema<feed::PostView> {
    using T = feed::PostView;
    static constexpr auto fields = std::tuple{
        QUEV_F(required, T, uri, "uri"),
        QUEV_F(required, T, cid, "cid"),
        QUEV_F(required, T, author, "author"),
        QUEV_F(required, T, record, "record"),
        QUEV_F(optional, T, reply_count, "replyCount"),
        QUEV_F(optional, T, repost_count, "repostCount"),
        QUEV_F(optional, T, like_count, "likeCount"),
        QUEV_F(optional, T, quote_count, "quoteCount"),
        QUEV_F(required, T, indexed_at, "indexedAt"),
        QUEV_F(optional, T, viewer, "viewer"),
        QUEV_F(lenient, T, labels, "labels"),
    };
};

template <>
struct Schema<feed::NotFoundPost> {
    using T = feed::NotFoundPost;
    static constexpr auto fields = std::tuple{
        QUEV_F(required, T, uri, "uri"),
        QUEV_F(required, T, not_found, "notFound"),
    };
};

template <>
struct Schema<feed::BlockedAuthor> {
    using T = feed::BlockedAuthor;
    static constexpr auto fields = std::tuple{
        QUEV_F(required, T, did, "did"),
        QUEV_F(optional, T, viewer, "viewer"),
    };
};

template <>
struct Schema<feed::BlockedPost> {
    using T = feed::BlockedPost;
    static constexpr auto fields = std::tuple{
        QUEV_F(required, T, uri, "uri"),
        QUEV_F(required, T, blocked, "blocked"),
        QUEV_F(required, T, author, "author"),
    };
};

template <>
struct Schema<feed::ReplyRef> {
    using T = feed::ReplyRef;
    static constexpr auto fields = std::tuple{
        QUEV_F(required, T, root, "root"),
        QUEV_F(required, T, parent, "parent"),
        QUEV_F(optional, T, grandparent_author, "grandparentAuthor"),
    };
};

template <>
struct Schema<feed::ReasonRepost> {
    using T = feed::ReasonRepost;
    static constexpr auto fields = std::tuple{
        QUEV_F(required, T, by, "by"),
        QUEV_F(optional, T, uri, "uri"),
        QUEV_F(optional, T, cid, "cid"),
        QUEV_F(required, T, indexed_at, "indexedAt"),
    };
};

template <>
struct Schema<feed::ReasonPin> {
    static constexpr auto fields = std::tuple{};
};

template <>
struct Schema<feed::FeedViewPost> {
    using T = feed::FeedViewPost;
    static constexpr auto fields = std::tuple{
        QUEV_F(required, T, post, "post"),
        QUEV_F(optional, T, reply, "reply"),
        QUEV_F(optional, T, reason, "reason"),
        QUEV_F(lenient, T, feed_context, "feedContext"),
    };
};

template <>
struct Schema<feed::FeedPage> {
    using T = feed::FeedPage;
    static constexpr auto fields = std::tuple{
        QUEV_F(required, T, feed, "feed"),
        QUEV_F(optional, T, cursor, "cursor"),
    };
};

template <>
struct Schema<feed::GetPostsOutput> {
    using T = feed::GetPostsOutput;
    static constexpr auto fields = std::tuple{QUEV_F(required, T, posts, "posts")};
};

#undef QUEV_F

}  // namespace atproto::lexicon::detail
