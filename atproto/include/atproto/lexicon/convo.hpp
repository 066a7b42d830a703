/*
 * Models the chat calls as value types: a request struct pairs its endpoint name with the type of
 * its answer and turns its fields into query parameters for reads, or into a JSON body for
 * sendMessage and updateRead. Answers come back through from_json or decode, which report
 * malformed input in a Result instead of throwing. List answers carry a cursor that goes into the
 * next request of the same kind, with the other arguments unchanged, until none comes back. The
 * conversation ids found in ConvoView are what the message calls take.
 */
#pragma once
// chat.bsky.convo: direct-message conversations. Every call goes through
// the chat service's proxy ("<did>#bsky_chat").

#include <atproto/datetime.hpp>
#include <atproto/error.hpp>
#include <atproto/lexicon/actor.hpp>
#include <atproto/lexicon/call.hpp>
#include <atproto/lexicon/decode.hpp>

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace atproto::lexicon::convo {

// #messageViewSender
struct Sender {
    std::string did;

    static Result<Sender> from_json(const boost::json::value& v);
    bool operator==(const Sender&) const = default;
};

// #messageView
struct MessageView {
    static constexpr std::string_view type_id = "chat.bsky.convo.defs#messageView";

    std::string id;
    std::string rev;
    std::string text;
    Sender sender;
    Datetime sent_at;

    static Result<MessageView> from_json(const boost::json::value& v);
    // Compares rev too, so two states of one message, with equal id but different rev, are
    // unequal; match on id to find a message again.
    bool operator==(const MessageView&) const = default;
};

// #deletedMessageView
struct DeletedMessageView {
    // The `$type` by which an item of Message is told apart from a MessageView; this alternative
    // has no text to show.
    static constexpr std::string_view type_id = "chat.bsky.convo.defs#deletedMessageView";

    std::string id;
    std::string rev;
    Sender sender;
    Datetime sent_at;

    static Result<DeletedMessageView> from_json(const boost::json::value& v);
    bool operator==(const DeletedMessageView&) const = default;
};

// A conversation's last message, or one item of getMessages.
using Message = std::variant<MessageView, DeletedMessageView, Unknown>;

// #convoView
struct ConvoView {
    std::string id;
    std::string rev;
    std::vector<actor::ProfileViewBasic> members;  // chat.bsky.actor.defs#profileViewBasic
    // Two levels of absence: an empty optional means no last message, while one of an unrecognised
    // `$type` is present as Unknown, so visitors need a case for it.
    std::optional<Message> last_message;
    bool muted = false;
    std::optional<std::string> status;  // "request", "accepted"
    std::int64_t unread_count = 0;

    static Result<ConvoView> from_json(const boost::json::value& v);
    bool operator==(const ConvoView&) const = default;
};

// The answer of getConvo, getConvoForMembers and updateRead.
struct ConvoOutput {
    ConvoView convo;

    static Result<ConvoOutput> from_json(const boost::json::value& v);
    bool operator==(const ConvoOutput&) const = default;
};

struct ListConvosOutput {
    std::optional<std::string> cursor;
    std::vector<ConvoView> convos;

    static Result<ListConvosOutput> from_json(const boost::json::value& v);
    bool operator==(const ListConvosOutput&) const = default;
};

struct ListConvos {
    static constexpr std::string_view nsid = "chat.bsky.convo.listConvos";
    using Output = ListConvosOutput;

    // An unset optional sends no parameter: ListConvos{.limit = 20} yields a single pair and
    // leaves the rest to the service.
    std::optional<std::int64_t> limit = {};
    std::optional<std::string> cursor = {};
    std::optional<std::string> read_state = {};
    std::optional<std::string> status = {};

    Params to_params() const;
};

struct GetConvo {
    static constexpr std::string_view nsid = "chat.bsky.convo.getConvo";
    using Output = ConvoOutput;

    std::string convo_id;

    Params to_params() const;
};

struct GetConvoForMembers {
    static constexpr std::string_view nsid = "chat.bsky.convo.getConvoForMembers";
    using Output = ConvoOutput;

    // Sent as one pair per DID under a repeated name, so two members make two pairs.
    std::vector<std::string> members;  // DIDs

    Params to_params() const;
};

struct GetMessagesOutput {
    std::optional<std::string> cursor;
    std::vector<Message> messages;

    static Result<GetMessagesOutput> from_json(const boost::json::value& v);
    bool operator==(const GetMessagesOutput&) const = default;
};

struct GetMessages {
    static constexpr std::string_view nsid = "chat.bsky.convo.getMessages";
    using Output = GetMessagesOutput;

    std::string convo_id;
    std::optional<std::int64_t> limit = {};
    std::optional<std::string> cursor = {};

    Params to_params() const;
};

// #messageInput: text only (no facets, no embed).
struct MessageInput {
    std::string text;

    boost::json::value to_json() const;
};

// The answer is the bare MessageView, whereas updateRead wraps its conversation in ConvoOutput.
struct SendMessage {
    static constexpr std::string_view nsid = "chat.bsky.convo.sendMessage";
    using Output = MessageView;

    std::string convo_id;
    MessageInput message;

    boost::json::value to_json() const;
};

struct UpdateRead {
    static constexpr std::string_view nsid = "chat.bsky.convo.updateRead";
    using Output = ConvoOutput;

    std::string convo_id;
    std::optional<std::string> message_id = {};

    boost::json::value to_json() const;
};

}  // namespace atproto::lexicon::convo
