// Debug forms of the data model, actions and messages.

#include <quev_client/bluesky/action.hpp>
#include <quev_client/bluesky/buddy.hpp>
#include <quev_client/bluesky/chat.hpp>
#include <quev_client/bluesky/chat_message.hpp>
#include <quev_client/bluesky/feed_message.hpp>
#include <quev_client/bluesky/labeler.hpp>
#include <quev_client/bluesky/list_feed.hpp>
#include <quev_client/bluesky/message.hpp>

namespace quev_client::bluesky {

namespace debug = logging::debug_form;

using debug::field;
using debug::Out;
using debug::record;
using debug::tuple;

namespace buddy {
// Each overload sits in the namespace of its type, so an unqualified debug_fmt call finds it by
// argument-dependent lookup. The form is built by appending to the caller's Out, which lets one
// form be nested in another. A form made with record labels its fields, one made with tuple gives
// the values by position. Names are string literals, so renaming a type or member doesn't change
// the printed form until the literal is changed as well.
void debug_fmt(Out& out, const User& v) {
    record(out, "User", field("id", v.id), field("handle", v.handle), field("display_name", v.display_name));
}
void debug_fmt(Out& out, const List& v) { record(out, "List", field("account", v.account), field("title", v.title)); }
// The list and the user are fields like the others, so their own forms appear inside this one. A
// change to the form of User or List therefore changes how a Buddy prints too.
void debug_fmt(Out& out, const Buddy& v) {
    record(out, "Buddy", field("list", v.list), field("mutual", v.mutual), field("sort_at", v.sort_at),
           field("user", v.user));
}
}  // namespace buddy

namespace chat {
void debug_fmt(Out& out, const Chat& v) {
    record(out, "Chat", field("id", v.id), field("members", v.members), field("sort_at", v.sort_at),
           field("unread_count", v.unread_count));
}
}  // namespace chat

namespace chat_message {
// The chat, reply and user are given by their ids alone, so a reader has to look up the message
// replied to elsewhere. The text is part of the form, which means that logging a message also logs
// what was written in the conversation.
void debug_fmt(Out& out, const ChatMessage& v) {
    record(out, "ChatMessage", field("id", v.id), field("chat_id", v.chat_id), field("reply_id", v.reply_id),
           field("reply_root", v.reply_root), field("sort_at", v.sort_at), field("text", v.text),
           field("user_id", v.user_id));
}
}  // namespace chat_message

namespace feed_message {
// A reply names two posts: the root that started the thread and the parent it answers directly.
// The labels matter here, since the two values are of a like kind and would be easy to swap in a
// tuple.
void debug_fmt(Out& out, const FeedMessageReply& v) {
    record(out, "FeedMessageReply", field("root", v.root), field("parent", v.parent));
}
void debug_fmt(Out& out, const Stats& v) {
    record(out, "Stats", field("likes", v.likes), field("quotes", v.quotes), field("replies", v.replies),
           field("reposts", v.reposts));
}
// The counts, the author and the reply reference are nested forms, so this is one of the longest
// outputs here. The fields are printed in the order written below, which need not be the order in
// which the struct declares them.
void debug_fmt(Out& out, const FeedMessage& v) {
    record(out, "FeedMessage", field("id", v.id), field("cid", v.cid), field("created_at", v.created_at),
           field("list_id", v.list_id), field("list", v.list), field("reply_to", v.reply_to),
           field("sort_at", v.sort_at), field("stats", v.stats), field("text", v.text), field("user", v.user),
           field("liked", v.liked));
}
}  // namespace feed_message

namespace labeler {
// Only Content is tested, so whatever else the enum holds prints as "Media". A new enumerator
// needs its own case here, or it will be logged under the wrong name.
void debug_fmt(Out& out, Blurs v) { out += v == Blurs::Content ? "Content" : "Media"; }
// Works like the form of Blurs: Alert is tested and the rest falls through to "Inform".
void debug_fmt(Out& out, Severity v) { out += v == Severity::Alert ? "Alert" : "Inform"; }

namespace {
// One row for each report reason: the name is what debug_fmt prints, the token is what token()
// returns for use with the protocol. Keeping both in one row means a reason can't get one without
// the other.
struct ReasonName {
    std::string_view name;
    std::string_view token;
};
// The rows are found by the numeric value of ReportReason, so they must stand in the order of its
// enumerators, counted from zero. Value 3, for example, gives the fourth row, "Rude". A reason
// inserted in the enum but not at the same place here would shift the names and tokens of those
// after it.
constexpr ReasonName reasons[] = {
    {"Appeal", "com.atproto.moderation.defs#reasonAppeal"},
    {"Misleading", "com.atproto.moderation.defs#reasonMisleading"},
    {"Other", "com.atproto.moderation.defs#reasonOther"},
    {"Rude", "com.atproto.moderation.defs#reasonRude"},
    {"Sexual", "com.atproto.moderation.defs#reasonSexual"},
    {"Spam", "com.atproto.moderation.defs#reasonSpam"},
    {"Violation", "com.atproto.moderation.defs#reasonViolation"},
};
}  // namespace

// The value is used as an index without a range check, so the reason must be a real enumerator
// with a row in the table, 0 to 6. The view points to a string literal and stays valid for the
// whole run of the program.
std::string_view token(ReportReason reason) { return reasons[static_cast<std::size_t>(reason)].token; }
// Uses the same index and has the same precondition as token(), but appends the short name: value
// 5 prints "Spam".
void debug_fmt(Out& out, ReportReason v) { out += reasons[static_cast<std::size_t>(v)].name; }
void debug_fmt(Out& out, const Label& v) { record(out, "Label", field("uri", v.uri), field("cid", v.cid)); }
// Blurs and severity are printed by name through the overloads above, not as numbers.
void debug_fmt(Out& out, const LabelValue& v) {
    record(out, "LabelValue", field("adult_only", v.adult_only), field("blurs", v.blurs), field("id", v.id),
           field("description", v.description), field("name", v.name), field("severity", v.severity));
}
void debug_fmt(Out& out, const Labeler& v) {
    record(out, "Labeler", field("cid", v.cid), field("uri", v.uri), field("labels", v.labels),
           field("label_values", v.label_values));
}
}  // namespace labeler

// This overload is directly in the bluesky namespace, and the GetFeeds handler uses it through
// debug::to_string to log each feed it announces.
void debug_fmt(Out& out, const ListFeed& v) {
    record(out, "ListFeed", field("id", v.id), field("title", v.title), field("sort_at", v.sort_at));
}

namespace lists_action {
// The parent is the post being answered and the root is the start of its thread. For a reply to
// the first post of a thread, both would name that post.
void debug_fmt(Out& out, const ReplyToPost& v) {
    record(out, "ReplyToPost", field("text", v.text), field("parent_id", v.parent_id), field("root_id", v.root_id));
}
}  // namespace lists_action

namespace action {
void debug_fmt(Out& out, const BlockUser& v) { tuple(out, "BlockUser", v.did); }
void debug_fmt(Out& out, const CreateReport& v) {
    record(out, "CreateReport", field("reason", v.reason), field("cid", v.cid), field("uri", v.uri));
}
// The cursor follows the id, so a log shows which page was asked for. The FetchNew forms below
// print just the id, as a poll for new messages has no cursor to show.
void debug_fmt(Out& out, const FetchChat& v) { tuple(out, "FetchChat", v.chat_id, v.cursor); }
void debug_fmt(Out& out, const FetchFeed& v) { tuple(out, "FetchFeed", v.feed_id, v.cursor); }
void debug_fmt(Out& out, const FetchList& v) { tuple(out, "FetchList", v.list_id, v.cursor); }
void debug_fmt(Out& out, const FetchNewChatMessages& v) { tuple(out, "FetchNewChatMessages", v.chat_id); }
void debug_fmt(Out& out, const FetchNewFeedMessages& v) { tuple(out, "FetchNewFeedMessages", v.feed_id); }
void debug_fmt(Out& out, const FetchNewListMessages& v) { tuple(out, "FetchNewListMessages", v.list_id); }
// Nothing is read from the value, so the parameter has no name and the form is made from the
// type's name alone. The other actions without printed data follow the same pattern.
void debug_fmt(Out& out, const GetChats&) { tuple(out, "GetChats"); }
void debug_fmt(Out& out, const GetFeeds& v) { record(out, "GetFeeds", field("all", v.all)); }
void debug_fmt(Out& out, const GetLabelers&) { tuple(out, "GetLabelers"); }
void debug_fmt(Out& out, const GetLists&) { tuple(out, "GetLists"); }
void debug_fmt(Out& out, const GetRegionFeatures&) { tuple(out, "GetRegionFeatures"); }
void debug_fmt(Out& out, const JustPost& v) { tuple(out, "JustPost", v.id, v.text); }
void debug_fmt(Out& out, const LikePost& v) { tuple(out, "LikePost", v.uri); }
// The list id comes first and then the action to carry out on that list, in its own nested form.
void debug_fmt(Out& out, const Lists& v) { tuple(out, "Lists", v.list_id, v.action); }
void debug_fmt(Out& out, const LogOut&) { tuple(out, "LogOut"); }
void debug_fmt(Out& out, const MarkRead& v) {
    record(out, "MarkRead", field("chat_id", v.chat_id), field("message_id", v.message_id));
}
// The message namespace has a NewChat too. This one is the request and prints the members under a
// label, while the message prints the chat as a tuple, so the shape tells them apart in a log.
void debug_fmt(Out& out, const NewChat& v) { record(out, "NewChat", field("members", v.members)); }
void debug_fmt(Out& out, const NewChatReply& v) { tuple(out, "NewChatReply", v.chat_id, v.text); }
void debug_fmt(Out& out, const RefreshBuddies&) { tuple(out, "RefreshBuddies"); }
// This form is put together by hand, since record would need a value for each field, and the
// username is the only member read here. Anyone adding a field must append its label and separator
// as well.
void debug_fmt(Out& out, const SignOn& v) {
    // The mask is fixed, so the form tells nothing about the password, not even its length.
    out += "SignOn { username: ";
    // The username goes through debug::write, which formats it as a value, while the fixed pieces
    // around it are appended as they are.
    debug::write(out, v.username);
    out += ", password: ";
    out += password_mask;
    out += " }";
}
// Undoing a like takes two ids, that of the post and that of the like itself, and the labels keep
// them apart.
void debug_fmt(Out& out, const UnLikePost& v) {
    record(out, "UnLikePost", field("post_id", v.post_id), field("like_id", v.like_id));
}
void debug_fmt(Out& out, const UnWatchChat& v) { tuple(out, "UnWatchChat", v.chat_id); }
void debug_fmt(Out& out, const UnWatchList& v) { tuple(out, "UnWatchList", v.list_id); }
void debug_fmt(Out& out, const UnWatchFeed& v) { tuple(out, "UnWatchFeed", v.feed_id); }
void debug_fmt(Out& out, const WatchChat& v) { tuple(out, "WatchChat", v.chat_id); }
void debug_fmt(Out& out, const WatchList& v) { tuple(out, "WatchList", v.list_id); }
void debug_fmt(Out& out, const WatchFeed& v) { tuple(out, "WatchFeed", v.feed_id); }
}  // namespace action

namespace message {
void debug_fmt(Out& out, const BuddyAdded& v) { tuple(out, "BuddyAdded", v.buddy); }
void debug_fmt(Out& out, const ChatUpdated& v) { tuple(out, "ChatUpdated", v.chat); }
void debug_fmt(Out& out, const JustPostSuccess& v) { tuple(out, "JustPostSuccess", v.id); }
void debug_fmt(Out& out, const LoggedOut&) { tuple(out, "LoggedOut"); }
void debug_fmt(Out& out, const NewChat& v) { tuple(out, "NewChat", v.chat); }
// Prints the cursor of the list or feed named by list_id. The feed senders use this same message
// for both, so list_id may hold a feed's id.
void debug_fmt(Out& out, const NewListCursor& v) {
    record(out, "NewListCursor", field("list_id", v.list_id), field("cursor", v.cursor));
}
void debug_fmt(Out& out, const NewChatCursor& v) {
    record(out, "NewChatCursor", field("chat_id", v.chat_id), field("cursor", v.cursor));
}
void debug_fmt(Out& out, const NewChatMessage& v) { tuple(out, "NewChatMessage", v.message); }
void debug_fmt(Out& out, const NewChatReplySuccess& v) { tuple(out, "NewChatReplySuccess", v.chat_id); }
void debug_fmt(Out& out, const NewLabeler& v) { tuple(out, "NewLabeler", v.labeler); }
void debug_fmt(Out& out, const NewList& v) { tuple(out, "NewList", v.list); }
void debug_fmt(Out& out, const NewFeed& v) { tuple(out, "NewFeed", v.feed); }
void debug_fmt(Out& out, const NewListMessage& v) { tuple(out, "NewListMessage", v.message); }
// Has the same two labels as the UnLikePost action, so a like can be followed through a log from
// its creation to its removal.
void debug_fmt(Out& out, const PostLiked& v) {
    record(out, "PostLiked", field("post_id", v.post_id), field("like_id", v.like_id));
}
void debug_fmt(Out& out, const PostUnLiked& v) { record(out, "PostUnLiked", field("post_id", v.post_id)); }
void debug_fmt(Out& out, const Ready& v) { record(out, "Ready", field("sender", v.sender)); }
void debug_fmt(Out& out, const RegionFeatures& v) {
    record(out, "RegionFeatures", field("restrictions", v.restrictions));
}
void debug_fmt(Out& out, const SignOnFailure& v) { tuple(out, "SignOnFailure", v.error); }
void debug_fmt(Out& out, const SignOnSuccess& v) { record(out, "SignOnSuccess", field("account_id", v.account_id)); }
void debug_fmt(Out& out, const UserBlocked& v) { tuple(out, "UserBlocked", v.did); }
// The failed action is nested whole beside the reason, so one entry shows both what was asked and
// why it did not work.
void debug_fmt(Out& out, const ActionFailed& v) {
    record(out, "ActionFailed", field("action", v.action), field("reason", v.reason));
}
}  // namespace message

}  // namespace quev_client::bluesky
