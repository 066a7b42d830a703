#pragma once
// The results that the service client sends to the user interface. Each
// travels boxed: one heap object per message.

#include <logging/debug_form.hpp>
#include <quev_client/async/channel.hpp>
#include <quev_client/bluesky/action.hpp>
#include <quev_client/bluesky/buddy.hpp>
#include <quev_client/bluesky/chat.hpp>
#include <quev_client/bluesky/chat_message.hpp>
#include <quev_client/bluesky/feed_message.hpp>
#include <quev_client/bluesky/labeler.hpp>
#include <quev_client/bluesky/list_feed.hpp>
#include <quev_client/region_features.hpp>

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace quev_client::bluesky {

namespace message {
struct BuddyAdded {
    Buddy buddy;
    bool operator==(const BuddyAdded&) const = default;
};
struct ChatUpdated {
    Chat chat;
    bool operator==(const ChatUpdated&) const = default;
};
// The window id of the request.
struct JustPostSuccess {
    std::string id;
    bool operator==(const JustPostSuccess&) const = default;
};
struct LoggedOut {
    bool operator==(const LoggedOut&) const = default;
};
struct NewChat {
    Chat chat;
    bool operator==(const NewChat&) const = default;
};
// The cursor of the next older page, absent after the last one.
struct NewListCursor {
    std::string list_id;
    std::optional<std::string> cursor;
    bool operator==(const NewListCursor&) const = default;
};
struct NewChatCursor {
    std::string chat_id;
    std::optional<std::string> cursor;
    bool operator==(const NewChatCursor&) const = default;
};
struct NewChatMessage {
    ChatMessage message;
    bool operator==(const NewChatMessage&) const = default;
};
struct NewChatReplySuccess {
    std::string chat_id;
    bool operator==(const NewChatReplySuccess&) const = default;
};
struct NewLabeler {
    Labeler labeler;
    bool operator==(const NewLabeler&) const = default;
};
struct NewList {
    ListFeed list;
    bool operator==(const NewList&) const = default;
};
struct NewFeed {
    ListFeed feed;
    bool operator==(const NewFeed&) const = default;
};
struct NewListMessage {
    FeedMessage message;
    bool operator==(const NewListMessage&) const = default;
};
struct PostLiked {
    std::string post_id;
    std::string like_id;
    bool operator==(const PostLiked&) const = default;
};
struct PostUnLiked {
    std::string post_id;
    bool operator==(const PostUnLiked&) const = default;
};
// The first item of the session stream: where the user interface sends its actions.
struct Ready {
    Sender<Action> sender;
    bool operator==(const Ready&) const = default;
};
struct RegionFeatures {
    region_features::Restriction restrictions;
    bool operator==(const RegionFeatures&) const = default;
};
// The error's text.
struct SignOnFailure {
    std::string error;
    bool operator==(const SignOnFailure&) const = default;
};
struct SignOnSuccess {
    std::string account_id;
    bool operator==(const SignOnSuccess&) const = default;
};
struct UserBlocked {
    std::string did;
    bool operator==(const UserBlocked&) const = default;
};
// An action the user started could not be done: the action as it was sent,
// so the window that sent it knows it, and why, in words for people.
struct ActionFailed {
    Action action;
    std::string reason;
    bool operator==(const ActionFailed&) const = default;
};

void debug_fmt(logging::debug_form::Out& out, const BuddyAdded& value);
void debug_fmt(logging::debug_form::Out& out, const ChatUpdated& value);
void debug_fmt(logging::debug_form::Out& out, const JustPostSuccess& value);
void debug_fmt(logging::debug_form::Out& out, const LoggedOut& value);
void debug_fmt(logging::debug_form::Out& out, const NewChat& value);
void debug_fmt(logging::debug_form::Out& out, const NewListCursor& value);
void debug_fmt(logging::debug_form::Out& out, const NewChatCursor& value);
void debug_fmt(logging::debug_form::Out& out, const NewChatMessage& value);
void debug_fmt(logging::debug_form::Out& out, const NewChatReplySuccess& value);
void debug_fmt(logging::debug_form::Out& out, const NewLabeler& value);
void debug_fmt(logging::debug_form::Out& out, const NewList& value);
void debug_fmt(logging::debug_form::Out& out, const NewFeed& value);
void debug_fmt(logging::debug_form::Out& out, const NewListMessage& value);
void debug_fmt(logging::debug_form::Out& out, const PostLiked& value);
void debug_fmt(logging::debug_form::Out& out, const PostUnLiked& value);
void debug_fmt(logging::debug_form::Out& out, const Ready& value);
void debug_fmt(logging::debug_form::Out& out, const RegionFeatures& value);
void debug_fmt(logging::debug_form::Out& out, const SignOnFailure& value);
void debug_fmt(logging::debug_form::Out& out, const SignOnSuccess& value);
void debug_fmt(logging::debug_form::Out& out, const UserBlocked& value);
void debug_fmt(logging::debug_form::Out& out, const ActionFailed& value);
}  // namespace message

// Alternatives in declaration order; the index is the variant number.
using Message = std::variant<message::BuddyAdded, message::ChatUpdated, message::JustPostSuccess, message::LoggedOut,
                             message::NewChat, message::NewListCursor, message::NewChatCursor, message::NewChatMessage,
                             message::NewChatReplySuccess, message::NewLabeler, message::NewList, message::NewFeed,
                             message::NewListMessage, message::PostLiked, message::PostUnLiked, message::Ready,
                             message::RegionFeatures, message::SignOnFailure, message::SignOnSuccess,
                             message::UserBlocked, message::ActionFailed>;

// How a message travels: never null.
using BoxedMessage = std::unique_ptr<Message>;

inline BoxedMessage boxed(Message message) { return std::make_unique<Message>(std::move(message)); }

// A new box holding a deep copy of the message.
inline BoxedMessage clone(const BoxedMessage& message) { return boxed(*message); }

}  // namespace quev_client::bluesky

template <>
struct fmt::formatter<quev_client::bluesky::Message> : logging::debug_form::Formatter<quev_client::bluesky::Message> {};
template <>
struct fmt::formatter<quev_client::bluesky::BoxedMessage>
    : logging::debug_form::Formatter<quev_client::bluesky::BoxedMessage> {};
