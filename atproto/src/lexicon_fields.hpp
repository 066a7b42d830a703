/*
 * Ties JSON member names to C++ members at compile time. Each Schema specialization holds a
 * constexpr tuple whose entries carry, as template arguments, a way of taking the value and a
 * pointer to the member, and, as data, the JSON name. A type that extends another joins the
 * other's tuple to its own entries, so the shorter list has to come first. The macros that write
 * the entries rely on a local alias `T` and are undefined after the last list.
 */
#pragma once
// The fields of every view, record and answer the client reads, listed once:
// `decode` (lexicon_read.hpp) reads each type by its list. A few types add a
// step of their own to the list (declared at the end, defined beside the
// type's other code).

#include "lexicon_read.hpp"

#include <tuple>

namespace atproto::lexicon::detail {

// Builds one entry of a list. `how` and `member` are template arguments, so each combination is a
// type of its own and a reader can choose its code while compiling; only the name is kept as data.
// The `string_view` does not own its text, so the name must be a literal or otherwise outlive the
// static list.
template <Take how, auto member>
constexpr Field<how, member> field(std::string_view name) {
    return {name};
}

// A viewer state that only says whether the account likes the subject.
struct LikeViewer {
    std::optional<std::string> like;

    // Callable only on an rvalue, since it moves the string out of the holder. After reading
    // `{"like": "abc"}` it gives "abc"; when there was no `like` it gives an empty optional.
    std::optional<std::string> taken() && { return std::move(like); }
};

// `T` is not a macro parameter but the alias declared by the surrounding Schema, so an entry
// copied to another list binds to that list's type. With `T` as actor::ViewerState,
// QUEV_F(lenient, muted, "muted") becomes field<Take::lenient,
// &actor::ViewerState::muted>("muted").
#define QUEV_F(how, member, name) field<Take::how, &T::member>(name)
// A member that is one field of the value found under `name`.
#define QUEV_VIA(member, name, Via) \
    Field<Take::lenient, &T::member, Via> { name }

// QUEV_VIA names LikeViewer as the type to read before the final member is filled, so it needs a
// list like any other object.
template <>
struct Schema<LikeViewer> {
    using T = LikeViewer;
    static constexpr auto fields = std::tuple{QUEV_F(optional, like, "like")};
};

// com.atproto.label, com.atproto.repo, com.atproto.moderation, app.bsky.unspecced

template <>
struct Schema<label::Label> {
    using T = label::Label;
    // Only the subject is read by the client; the rest is taken as it comes.
    static constexpr auto fields = std::tuple{
        QUEV_F(lenient, src, "src"), QUEV_F(required, uri, "uri"), QUEV_F(optional, cid, "cid"),
        QUEV_F(lenient, val, "val"), QUEV_F(lenient, neg, "neg"),  QUEV_F(lenient, cts, "cts"),
        QUEV_F(lenient, exp, "exp"),
    };
};

template <>
struct Schema<repo::StrongRef> {
    using T = repo::StrongRef;
    // Any further member goes to `extra` (see its reader).
    static constexpr auto fields = std::tuple{QUEV_F(required, uri, "uri"), QUEV_F(required, cid, "cid")};
};

template <>
struct Schema<repo::CommitMeta> {
    using T = repo::CommitMeta;
    // A commit needs both members; whether an answer has a commit at all is decided by the lists
    // of the answers below, which mark it optional.
    static constexpr auto fields = std::tuple{QUEV_F(required, cid, "cid"), QUEV_F(required, rev, "rev")};
};

template <>
struct Schema<repo::CreateRecordOutput> {
    using T = repo::CreateRecordOutput;
    // `uri` and `cid` alone make a complete answer; code using the result has to allow for a
    // missing commit and validation status.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, uri, "uri"),
        QUEV_F(required, cid, "cid"),
        QUEV_F(optional, commit, "commit"),
        QUEV_F(optional, validation_status, "validationStatus"),
    };
};

template <>
struct Schema<repo::DeleteRecordOutput> {
    using T = repo::DeleteRecordOutput;
    // The one entry is optional, so an empty object is a complete answer.
    static constexpr auto fields = std::tuple{QUEV_F(optional, commit, "commit")};
};

template <>
struct Schema<moderation::CreateReportOutput> {
    using T = moderation::CreateReportOutput;
    // Only the free text may be missing: a report made without a `reason` still decodes, while the
    // other five members must be there.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, id, "id"),
        QUEV_F(required, reason_type, "reasonType"),
        QUEV_F(optional, reason, "reason"),
        QUEV_F(required, subject, "subject"),
        QUEV_F(required, reported_by, "reportedBy"),
        QUEV_F(required, created_at, "createdAt"),
    };
};

template <>
struct Schema<unspecced::AgeAssuranceState> {
    using T = unspecced::AgeAssuranceState;
    // `lastInitiatedAt` may be missing, so a status can come without any time.
    static constexpr auto fields =
        std::tuple{QUEV_F(required, status, "status"), QUEV_F(optional, last_initiated_at, "lastInitiatedAt")};
};

// app.bsky.actor

template <>
struct Schema<actor::ViewerState> {
    using T = actor::ViewerState;
    // An odd value under a lenient entry does not cost the whole object. `following` and
    // `followedBy` are taken as optional instead: they may be missing, but do not get that
    // leniency.
    static constexpr auto fields = std::tuple{
        QUEV_F(lenient, muted, "muted"),
        QUEV_F(lenient, blocked_by, "blockedBy"),
        QUEV_F(lenient, blocking, "blocking"),
        QUEV_F(optional, following, "following"),
        QUEV_F(optional, followed_by, "followedBy"),
    };
};

template <>
struct Schema<actor::ProfileViewBasic> {
    using T = actor::ProfileViewBasic;
    // Avatar, labels and creation time are not shown: an odd value there
    // (a year 0000, say) does not cost the profile.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, did, "did"),
        QUEV_F(required, handle, "handle"),
        QUEV_F(optional, display_name, "displayName"),
        QUEV_F(lenient, avatar, "avatar"),
        QUEV_F(optional, viewer, "viewer"),
        QUEV_F(lenient, labels, "labels"),
        QUEV_F(lenient, created_at, "createdAt"),
    };
};

template <>
struct Schema<actor::ProfileView> {
    using T = actor::ProfileView;
    // Seven entries come from the basic profile and two are added, nine in all. The reused ones
    // point to members of ProfileViewBasic, which can be applied to a ProfileView only because it
    // derives from that type. A change to the basic list therefore changes this one too.
    static constexpr auto fields = std::tuple_cat(
        Schema<actor::ProfileViewBasic>::fields,
        std::tuple{QUEV_F(lenient, description, "description"), QUEV_F(lenient, indexed_at, "indexedAt")});
};

template <>
struct Schema<actor::SavedFeed> {
    using T = actor::SavedFeed;
    // A saved feed without `pinned` is incomplete; a missing flag is not taken as false.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, id, "id"),
        QUEV_F(required, type, "type"),
        QUEV_F(required, value, "value"),
        QUEV_F(required, pinned, "pinned"),
    };
};

template <>
struct Schema<actor::SavedFeedsPrefV2> {
    using T = actor::SavedFeedsPrefV2;
    // An object without `items` fails, so it cannot be mistaken for an empty list of saved feeds.
    static constexpr auto fields = std::tuple{QUEV_F(required, items, "items")};
};

template <>
struct Schema<actor::GetPreferencesOutput> {
    using T = actor::GetPreferencesOutput;
    // As with the saved feeds, a missing `preferences` is a failure and not an empty set, which
    // matters to code that would write the preferences back.
    static constexpr auto fields = std::tuple{QUEV_F(required, preferences, "preferences")};
};

// app.bsky.feed

template <>
struct Schema<feed::PostRecord::Reply> {
    using T = feed::PostRecord::Reply;
    // Both ends are needed, even for a direct answer to the first post of a thread, where `root`
    // and `parent` name the same post. `PostRecord::to_json` writes both as well.
    static constexpr auto fields = std::tuple{QUEV_F(required, root, "root"), QUEV_F(required, parent, "parent")};
};

// This list serves twice: for a record decoded by itself and for the second look at a PostView's
// record. `langs` has a default because `to_json` omits it when empty; making it required would
// reject posts written by this same code.
template <>
struct Schema<feed::PostRecord> {
    using T = feed::PostRecord;
    // A `$type` other than the post's fails it (see its reader).
    static constexpr auto fields = std::tuple{
        QUEV_F(required, text, "text"),
        QUEV_F(required, created_at, "createdAt"),
        QUEV_F(optional, reply, "reply"),
        QUEV_F(or_default, langs, "langs"),
    };
};

template <>
struct Schema<feed::PostViewerState> {
    using T = feed::PostViewerState;
    // `like` is the one entry here that is not lenient, so trouble in the other five does not cost
    // the viewer state.
    static constexpr auto fields = std::tuple{
        QUEV_F(lenient, repost, "repost"),
        QUEV_F(optional, like, "like"),
        QUEV_F(lenient, thread_muted, "threadMuted"),
        QUEV_F(lenient, reply_disabled, "replyDisabled"),
        QUEV_F(lenient, embedding_disabled, "embeddingDisabled"),
        QUEV_F(lenient, pinned, "pinned"),
    };
};

// The reader in lexicon_feed.cpp finds the `record` entry by its JSON name through `field_index`,
// so that string must stay the same in both places. The four counts are optional: a missing count
// stays distinct from a count of zero.
template <>
struct Schema<feed::PostView> {
    using T = feed::PostView;
    // The record is also read as a post, when it is one (see its reader).
    static constexpr auto fields = std::tuple{
        QUEV_F(required, uri, "uri"),
        QUEV_F(required, cid, "cid"),
        QUEV_F(required, author, "author"),
        QUEV_F(required, record, "record"),
        QUEV_F(optional, reply_count, "replyCount"),
        QUEV_F(optional, repost_count, "repostCount"),
        QUEV_F(optional, like_count, "likeCount"),
        QUEV_F(optional, quote_count, "quoteCount"),
        QUEV_F(required, indexed_at, "indexedAt"),
        QUEV_F(optional, viewer, "viewer"),
        QUEV_F(lenient, labels, "labels"),
    };
};

template <>
struct Schema<feed::NotFoundPost> {
    using T = feed::NotFoundPost;
    // `notFound` is required along with the address, so `{"uri": "x"}` alone does not decode as
    // this type.
    static constexpr auto fields = std::tuple{QUEV_F(required, uri, "uri"), QUEV_F(required, not_found, "notFound")};
};

template <>
struct Schema<feed::BlockedAuthor> {
    using T = feed::BlockedAuthor;
    // Much less than a ProfileViewBasic: there is no handle to read, so an author of this kind
    // cannot be decoded with the profile's list, which requires one.
    static constexpr auto fields = std::tuple{QUEV_F(required, did, "did"), QUEV_F(optional, viewer, "viewer")};
};

template <>
struct Schema<feed::BlockedPost> {
    using T = feed::BlockedPost;
    // The `blocked` flag plays the same part as `notFound` above: without it the object is not
    // accepted as a blocked post.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, uri, "uri"),
        QUEV_F(required, blocked, "blocked"),
        QUEV_F(required, author, "author"),
    };
};

template <>
struct Schema<feed::ReplyRef> {
    using T = feed::ReplyRef;
    // `grandparentAuthor` may be missing, while a reply context lacking its root or parent fails.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, root, "root"),
        QUEV_F(required, parent, "parent"),
        QUEV_F(optional, grandparent_author, "grandparentAuthor"),
    };
};

template <>
struct Schema<feed::ReasonRepost> {
    using T = feed::ReasonRepost;
    // Who reposted and when are required; the repost's own `uri` and `cid` may be missing and have
    // to be checked before use.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, by, "by"),
        QUEV_F(optional, uri, "uri"),
        QUEV_F(optional, cid, "cid"),
        QUEV_F(required, indexed_at, "indexedAt"),
    };
};

template <>
struct Schema<feed::ReasonPin> {
    // The empty tuple says that there are no members to read, yet still gives the type a list,
    // which `decode` needs. No alias `T` is declared because no entry macro uses it.
    static constexpr auto fields = std::tuple{};
};

template <>
struct Schema<feed::FeedViewPost> {
    using T = feed::FeedViewPost;
    // A plain post in a feed has neither `reply` nor `reason`, so both are optional; only the post
    // itself is needed.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, post, "post"),
        QUEV_F(optional, reply, "reply"),
        QUEV_F(optional, reason, "reason"),
        QUEV_F(lenient, feed_context, "feedContext"),
    };
};

template <>
struct Schema<feed::FeedPage> {
    using T = feed::FeedPage;
    // The last page has no `cursor`, so its absence is not an error. `feed` must be there even
    // when it holds no posts.
    static constexpr auto fields = std::tuple{QUEV_F(required, feed, "feed"), QUEV_F(optional, cursor, "cursor")};
};

template <>
struct Schema<feed::GetPostsOutput> {
    using T = feed::GetPostsOutput;
    // A missing `posts` fails the answer; only a list that is present and empty means that no post
    // was found.
    static constexpr auto fields = std::tuple{QUEV_F(required, posts, "posts")};
};

template <>
struct Schema<feed::GeneratorView> {
    using T = feed::GeneratorView;
    // Only `uri` and `displayName` can cost the generator. `viewer_like` takes a detour: for
    // `"viewer": {"like": "abc"}` the object is read into a LikeViewer, and its `taken()` moves
    // "abc" into the member.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, uri, "uri"),
        QUEV_F(lenient, cid, "cid"),
        QUEV_F(lenient, did, "did"),
        QUEV_F(lenient, creator, "creator"),
        QUEV_F(required, display_name, "displayName"),
        QUEV_F(lenient, description, "description"),
        QUEV_F(lenient, avatar, "avatar"),
        QUEV_F(lenient, like_count, "likeCount"),
        QUEV_F(lenient, accepts_interactions, "acceptsInteractions"),
        QUEV_F(lenient, labels, "labels"),
        QUEV_VIA(viewer_like, "viewer", LikeViewer),
        QUEV_F(lenient, indexed_at, "indexedAt"),
    };
};

template <>
struct Schema<feed::GetFeedGeneratorsOutput> {
    using T = feed::GetFeedGeneratorsOutput;
    // Unlike the paged answers, this one has no cursor: the request names the feeds it wants.
    static constexpr auto fields = std::tuple{QUEV_F(required, feeds, "feeds")};
};

// app.bsky.graph

template <>
struct Schema<graph::GetFollowsOutput> {
    using T = graph::GetFollowsOutput;
    // `subject` is the account whose follows are listed and is required on each page, not just on
    // the first.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, subject, "subject"),
        QUEV_F(optional, cursor, "cursor"),
        QUEV_F(required, follows, "follows"),
    };
};

template <>
struct Schema<graph::ListViewerState> {
    using T = graph::ListViewerState;
    // Either member may be missing, so an empty object is a valid state. ListView takes its
    // `viewer` leniently, so trouble in there does not cost the list.
    static constexpr auto fields = std::tuple{QUEV_F(optional, muted, "muted"), QUEV_F(optional, blocked, "blocked")};
};

template <>
struct Schema<graph::ListView> {
    using T = graph::ListView;
    // As in GeneratorView, what identifies the entry and its name are required and the other
    // members are lenient, so code using a list must not count on a creator or a purpose being
    // filled in.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, uri, "uri"),
        QUEV_F(lenient, cid, "cid"),
        QUEV_F(lenient, creator, "creator"),
        QUEV_F(required, name, "name"),
        QUEV_F(lenient, purpose, "purpose"),
        QUEV_F(lenient, description, "description"),
        QUEV_F(lenient, avatar, "avatar"),
        QUEV_F(lenient, list_item_count, "listItemCount"),
        QUEV_F(lenient, labels, "labels"),
        QUEV_F(lenient, viewer, "viewer"),
        QUEV_F(lenient, indexed_at, "indexedAt"),
    };
};

template <>
struct Schema<graph::GetListsOutput> {
    using T = graph::GetListsOutput;
    // The list of lists is required and the cursor is not, by the same rule as in the other paged
    // answers.
    static constexpr auto fields = std::tuple{QUEV_F(optional, cursor, "cursor"), QUEV_F(required, lists, "lists")};
};

// app.bsky.labeler

template <>
struct Schema<labeler::LabelValueStrings> {
    using T = labeler::LabelValueStrings;
    // One translation of a label's texts; a translation lacking its language, name or description
    // is incomplete.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, lang, "lang"),
        QUEV_F(required, name, "name"),
        QUEV_F(required, description, "description"),
    };
};

template <>
struct Schema<labeler::LabelValueDefinition> {
    using T = labeler::LabelValueDefinition;
    // `defaultSetting` and `adultOnly` may be missing, and the reader of a definition has to
    // decide what that means. The other four are required.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, identifier, "identifier"), QUEV_F(required, severity, "severity"),
        QUEV_F(required, blurs, "blurs"),           QUEV_F(optional, default_setting, "defaultSetting"),
        QUEV_F(optional, adult_only, "adultOnly"),  QUEV_F(required, locales, "locales"),
    };
};

template <>
struct Schema<labeler::LabelerPolicies> {
    using T = labeler::LabelerPolicies;
    // A labeler that defines no labels of its own may omit `labelValueDefinitions`, which then
    // keeps its default. `labelValues` has no such fallback.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, label_values, "labelValues"),
        QUEV_F(or_default, label_value_definitions, "labelValueDefinitions"),
    };
};

template <>
struct Schema<labeler::LabelerView> {
    using T = labeler::LabelerView;
    // `cid` is required here, though it is lenient for generators and lists. `labels` takes its
    // default when missing, where the other views take it leniently. `viewer_like` is filled
    // through LikeViewer as in GeneratorView.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, uri, "uri"),
        QUEV_F(required, cid, "cid"),
        QUEV_F(lenient, creator, "creator"),
        QUEV_F(lenient, like_count, "likeCount"),
        QUEV_VIA(viewer_like, "viewer", LikeViewer),
        QUEV_F(lenient, indexed_at, "indexedAt"),
        QUEV_F(or_default, labels, "labels"),
    };
};

template <>
struct Schema<labeler::LabelerViewDetailed> {
    using T = labeler::LabelerViewDetailed;
    // The seven entries of the plain view plus `policies`, eight in all. Since `policies` is
    // required, a plain LabelerView does not decode as a detailed one. The joined entries rely on
    // LabelerViewDetailed deriving from LabelerView.
    static constexpr auto fields =
        std::tuple_cat(Schema<labeler::LabelerView>::fields, std::tuple{QUEV_F(required, policies, "policies")});
};

template <>
struct Schema<labeler::GetServicesOutput> {
    using T = labeler::GetServicesOutput;
    static constexpr auto fields = std::tuple{QUEV_F(required, views, "views")};
};

// chat.bsky.convo

template <>
struct Schema<convo::Sender> {
    using T = convo::Sender;
    // A sender is just an identifier; no handle or display name is read with a message.
    static constexpr auto fields = std::tuple{QUEV_F(required, did, "did")};
};

template <>
struct Schema<convo::MessageView> {
    using T = convo::MessageView;
    // All five members are required, `text` among them, so a deleted message does not decode as
    // this type.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, id, "id"),         QUEV_F(required, rev, "rev"),        QUEV_F(required, text, "text"),
        QUEV_F(required, sender, "sender"), QUEV_F(required, sent_at, "sentAt"),
    };
};

template <>
struct Schema<convo::DeletedMessageView> {
    using T = convo::DeletedMessageView;
    // The same as MessageView without `text`. An ordinary message also has these four members, so
    // their presence alone does not show that a message was deleted.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, id, "id"),
        QUEV_F(required, rev, "rev"),
        QUEV_F(required, sender, "sender"),
        QUEV_F(required, sent_at, "sentAt"),
    };
};

template <>
struct Schema<convo::ConvoView> {
    using T = convo::ConvoView;
    // `lastMessage` may be missing, as in a conversation that has no message yet. `unreadCount` is
    // required, so a missing count is not shown as zero, while `muted` and `status` are lenient.
    static constexpr auto fields = std::tuple{
        QUEV_F(required, id, "id"),
        QUEV_F(required, rev, "rev"),
        QUEV_F(required, members, "members"),
        QUEV_F(optional, last_message, "lastMessage"),
        QUEV_F(lenient, muted, "muted"),
        QUEV_F(lenient, status, "status"),
        QUEV_F(required, unread_count, "unreadCount"),
    };
};

template <>
struct Schema<convo::ConvoOutput> {
    using T = convo::ConvoOutput;
    // The conversation sits one level down, under `convo`; an answer that holds its members
    // directly fails.
    static constexpr auto fields = std::tuple{QUEV_F(required, convo, "convo")};
};

template <>
struct Schema<convo::ListConvosOutput> {
    using T = convo::ListConvosOutput;
    static constexpr auto fields = std::tuple{QUEV_F(optional, cursor, "cursor"), QUEV_F(required, convos, "convos")};
};

template <>
struct Schema<convo::GetMessagesOutput> {
    using T = convo::GetMessagesOutput;
    // The messages are required and the cursor marks that older ones may follow; without it there
    // is no next page to ask for.
    static constexpr auto fields =
        std::tuple{QUEV_F(optional, cursor, "cursor"), QUEV_F(required, messages, "messages")};
};

#undef QUEV_VIA
#undef QUEV_F

// The types that add a step to their list.

// The members besides `uri` and `cid` are kept in `extra`.
Failure read(const Token* t, repo::StrongRef& out);
// Not a post record when it names another `$type`.
Failure read(const Token* t, feed::PostRecord& out);
// The record is also read as a post, when it is one.
Failure read(const Token* t, feed::PostView& out);

}  // namespace atproto::lexicon::detail
