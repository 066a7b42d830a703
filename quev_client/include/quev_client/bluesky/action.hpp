/*
 * Models each request as a plain value struct and gathers the structs into the Action variant, so
 * a receiver can dispatch on the alternative it holds. Requests scoped to a list form a second
 * variant, ListsAction, which travels inside action::Lists beside the list's id. Each struct
 * compares member by member and has a debug_fmt overload in its own namespace. The fmt formatters
 * at the end make both variants printable through the shared debug form.
 */
#pragma once
// The requests that windows send to the service client.

#include <logging/debug_form.hpp>
#include <quev_client/bluesky/labeler.hpp>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quev_client::bluesky {

namespace lists_action {
// Reply with `text` to the post whose URI is `parent_id`. `root_id` is the
// window's idea of the thread's root; the client takes the root from the parent.
struct ReplyToPost {
    // All three members are strings, so a positional initialiser in the wrong order still
    // compiles; keep to text, parent, root.
    std::string text;
    std::string parent_id;
    std::string root_id;
    bool operator==(const ReplyToPost&) const = default;
};
void debug_fmt(logging::debug_form::Out& out, const ReplyToPost& value);
}  // namespace lists_action

// A request scoped to one list.
using ListsAction = std::variant<lists_action::ReplyToPost>;

namespace action {
// Fields of tuple-like variants print by position, those of record-like ones by name.
struct BlockUser {
    // BlockUser is the first alternative, so a default-constructed Action holds this struct with
    // an empty did.
    std::string did;
    bool operator==(const BlockUser&) const = default;
};
struct CreateReport {
    ReportReason reason;
    // In positional initialisers cid comes before uri; both are strings, so the compiler will not
    // notice a swap.
    std::string cid;
    std::string uri;
    bool operator==(const CreateReport&) const = default;
};
struct FetchChat {
    std::string chat_id;
    // An absent cursor and an empty string are different values, and compare unequal.
    std::optional<std::string> cursor;
    bool operator==(const FetchChat&) const = default;
};
struct FetchFeed {
    std::string feed_id;
    std::optional<std::string> cursor;
    bool operator==(const FetchFeed&) const = default;
};
struct FetchList {
    std::string list_id;
    std::optional<std::string> cursor;
    bool operator==(const FetchList&) const = default;
};
struct FetchNewChatMessages {
    // Unlike FetchChat this carries no cursor, so the sender cannot name a position.
    std::string chat_id;
    bool operator==(const FetchNewChatMessages&) const = default;
};
struct FetchNewFeedMessages {
    std::string feed_id;
    bool operator==(const FetchNewFeedMessages&) const = default;
};
struct FetchNewListMessages {
    std::string list_id;
    bool operator==(const FetchNewListMessages&) const = default;
};
struct GetChats {
    // With no members, any two GetChats are equal; the choice of alternative is the whole request.
    bool operator==(const GetChats&) const = default;
};
struct GetFeeds {
    // GetFeeds{} therefore asks with all unset; the wider request has to be spelled out.
    bool all = false;
    bool operator==(const GetFeeds&) const = default;
};
struct GetLabelers {
    bool operator==(const GetLabelers&) const = default;
};
struct GetLists {
    bool operator==(const GetLists&) const = default;
};
struct GetRegionFeatures {
    bool operator==(const GetRegionFeatures&) const = default;
};
// `id` is the asking window's feed or list id, echoed back in JustPostSuccess.
struct JustPost {
    std::string id;
    std::string text;
    bool operator==(const JustPost&) const = default;
};
struct LikePost {
    // A like names its post by this one string, while UnLikePost needs two ids to undo it.
    std::string uri;
    bool operator==(const LikePost&) const = default;
};
struct Lists {
    std::string list_id;
    // Dispatch takes two steps here: first Lists in the outer variant, then the alternative held
    // by this one. A new list-scoped request goes into ListsAction and leaves the numbering of
    // Action as it is.
    ListsAction action;
    bool operator==(const Lists&) const = default;
};
struct LogOut {
    bool operator==(const LogOut&) const = default;
};
struct MarkRead {
    std::string chat_id;
    std::string message_id;
    bool operator==(const MarkRead&) const = default;
};
struct NewChat {
    // Equality depends on order: members {a, b} and {b, a} make different requests. The type also
    // admits an empty vector.
    std::vector<std::string> members;
    bool operator==(const NewChat&) const = default;
};
struct NewChatReply {
    std::string chat_id;
    std::string text;
    bool operator==(const NewChatReply&) const = default;
};
struct RefreshBuddies {
    bool operator==(const RefreshBuddies&) const = default;
};
// Its debug form masks the password.
struct SignOn {
    std::string username;
    // Holds the password as entered, and equality compares it too. The mask is applied by
    // debug_fmt alone, so log a SignOn through its debug form and not by its fields.
    std::string password;
    bool operator==(const SignOn&) const = default;
};
struct UnLikePost {
    // The post's id comes first and the like's second; both are strings, so a swap compiles.
    std::string post_id;
    std::string like_id;
    bool operator==(const UnLikePost&) const = default;
};
struct UnWatchChat {
    // Has the same member as WatchChat but is a type of its own, so as Actions the two are unequal
    // even for the same chat_id.
    std::string chat_id;
    bool operator==(const UnWatchChat&) const = default;
};
struct UnWatchList {
    std::string list_id;
    bool operator==(const UnWatchList&) const = default;
};
struct UnWatchFeed {
    std::string feed_id;
    bool operator==(const UnWatchFeed&) const = default;
};
struct WatchChat {
    std::string chat_id;
    bool operator==(const WatchChat&) const = default;
};
struct WatchList {
    // In the watch groups the list comes before the feed, the reverse of the fetch groups:
    // FetchFeed is 3 and FetchList 4, but WatchList is 27 and WatchFeed 28. Numbers cannot be
    // carried from one group to another by a fixed offset.
    std::string list_id;
    bool operator==(const WatchList&) const = default;
};
struct WatchFeed {
    std::string feed_id;
    bool operator==(const WatchFeed&) const = default;
};

// These overloads sit in the namespace of their structs so that argument-dependent lookup finds
// them from generic code elsewhere. A new request needs its struct, its overload here and its
// entry in Action; an entry placed anywhere but last shifts the numbers after it.
void debug_fmt(logging::debug_form::Out& out, const BlockUser& value);
void debug_fmt(logging::debug_form::Out& out, const CreateReport& value);
void debug_fmt(logging::debug_form::Out& out, const FetchChat& value);
void debug_fmt(logging::debug_form::Out& out, const FetchFeed& value);
void debug_fmt(logging::debug_form::Out& out, const FetchList& value);
void debug_fmt(logging::debug_form::Out& out, const FetchNewChatMessages& value);
void debug_fmt(logging::debug_form::Out& out, const FetchNewFeedMessages& value);
void debug_fmt(logging::debug_form::Out& out, const FetchNewListMessages& value);
void debug_fmt(logging::debug_form::Out& out, const GetChats& value);
void debug_fmt(logging::debug_form::Out& out, const GetFeeds& value);
void debug_fmt(logging::debug_form::Out& out, const GetLabelers& value);
void debug_fmt(logging::debug_form::Out& out, const GetLists& value);
void debug_fmt(logging::debug_form::Out& out, const GetRegionFeatures& value);
void debug_fmt(logging::debug_form::Out& out, const JustPost& value);
void debug_fmt(logging::debug_form::Out& out, const LikePost& value);
void debug_fmt(logging::debug_form::Out& out, const Lists& value);
void debug_fmt(logging::debug_form::Out& out, const LogOut& value);
void debug_fmt(logging::debug_form::Out& out, const MarkRead& value);
void debug_fmt(logging::debug_form::Out& out, const NewChat& value);
void debug_fmt(logging::debug_form::Out& out, const NewChatReply& value);
void debug_fmt(logging::debug_form::Out& out, const RefreshBuddies& value);
void debug_fmt(logging::debug_form::Out& out, const SignOn& value);
void debug_fmt(logging::debug_form::Out& out, const UnLikePost& value);
void debug_fmt(logging::debug_form::Out& out, const UnWatchChat& value);
void debug_fmt(logging::debug_form::Out& out, const UnWatchList& value);
void debug_fmt(logging::debug_form::Out& out, const UnWatchFeed& value);
void debug_fmt(logging::debug_form::Out& out, const WatchChat& value);
void debug_fmt(logging::debug_form::Out& out, const WatchList& value);
void debug_fmt(logging::debug_form::Out& out, const WatchFeed& value);
}  // namespace action

// Alternatives in declaration order; the index is the variant number.
using Action =
    std::variant<action::BlockUser, action::CreateReport, action::FetchChat, action::FetchFeed, action::FetchList,
                 action::FetchNewChatMessages, action::FetchNewFeedMessages, action::FetchNewListMessages,
                 action::GetChats, action::GetFeeds, action::GetLabelers, action::GetLists, action::GetRegionFeatures,
                 action::JustPost, action::LikePost, action::Lists, action::LogOut, action::MarkRead, action::NewChat,
                 action::NewChatReply, action::RefreshBuddies, action::SignOn, action::UnLikePost, action::UnWatchChat,
                 action::UnWatchList, action::UnWatchFeed, action::WatchChat, action::WatchList, action::WatchFeed>;

// What the debug form of SignOn shows in place of the password.
inline constexpr std::string_view password_mask = "<redacted>";

}  // namespace quev_client::bluesky

// The specialisation must be visible wherever an Action is formatted, which is why it stands in
// this header. It is written at global scope because fmt is not nested in the namespace above.
template <>
struct fmt::formatter<quev_client::bluesky::Action> : logging::debug_form::Formatter<quev_client::bluesky::Action> {};
// ListsAction is a distinct variant type, so the formatter for Action does not cover it.
template <>
struct fmt::formatter<quev_client::bluesky::ListsAction>
    : logging::debug_form::Formatter<quev_client::bluesky::ListsAction> {};
