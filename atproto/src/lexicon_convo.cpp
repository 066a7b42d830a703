#include <atproto/lexicon/convo.hpp>

#include "lexicon_read.hpp"

namespace atproto::lexicon::convo {

using detail::add_param;
using detail::Fields;
namespace json = boost::json;

std::optional<Error> fill(const json::value& v, Sender& out) { return Fields(v).required("did", out.did).done(); }

Result<Sender> Sender::from_json(const json::value& v) { return detail::from_fill<Sender>(v); }

std::optional<Error> fill(const json::value& v, MessageView& out) {
    return Fields(v)
        .required("id", out.id)
        .required("rev", out.rev)
        .required("text", out.text)
        .required("sender", out.sender)
        .required("sentAt", out.sent_at)
        .done();
}

Result<MessageView> MessageView::from_json(const json::value& v) { return detail::from_fill<MessageView>(v); }

std::optional<Error> fill(const json::value& v, DeletedMessageView& out) {
    return Fields(v)
        .required("id", out.id)
        .required("rev", out.rev)
        .required("sender", out.sender)
        .required("sentAt", out.sent_at)
        .done();
}

Result<DeletedMessageView> DeletedMessageView::from_json(const json::value& v) {
    return detail::from_fill<DeletedMessageView>(v);
}

std::optional<Error> fill(const json::value& v, ConvoView& out) {
    return Fields(v)
        .required("id", out.id)
        .required("rev", out.rev)
        .required("members", out.members)
        .optional("lastMessage", out.last_message)
        .lenient("muted", out.muted)
        .lenient("status", out.status)
        .required("unreadCount", out.unread_count)
        .done();
}

Result<ConvoView> ConvoView::from_json(const json::value& v) { return detail::from_fill<ConvoView>(v); }

std::optional<Error> fill(const json::value& v, ConvoOutput& out) {
    return Fields(v).required("convo", out.convo).done();
}

Result<ConvoOutput> ConvoOutput::from_json(const json::value& v) { return detail::from_fill<ConvoOutput>(v); }

std::optional<Error> fill(const json::value& v, ListConvosOutput& out) {
    return Fields(v).optional("cursor", out.cursor).required("convos", out.convos).done();
}

Result<ListConvosOutput> ListConvosOutput::from_json(const json::value& v) {
    return detail::from_fill<ListConvosOutput>(v);
}

Params ListConvos::to_params() const {
    Params params;
    add_param(params, "limit", limit);
    add_param(params, "cursor", cursor);
    add_param(params, "readState", read_state);
    add_param(params, "status", status);
    return params;
}

Params GetConvo::to_params() const {
    Params params;
    add_param(params, "convoId", convo_id);
    return params;
}

Params GetConvoForMembers::to_params() const {
    Params params;
    add_param(params, "members", members);
    return params;
}

std::optional<Error> fill(const json::value& v, GetMessagesOutput& out) {
    return Fields(v).optional("cursor", out.cursor).required("messages", out.messages).done();
}

Result<GetMessagesOutput> GetMessagesOutput::from_json(const json::value& v) {
    return detail::from_fill<GetMessagesOutput>(v);
}

Params GetMessages::to_params() const {
    Params params;
    add_param(params, "convoId", convo_id);
    add_param(params, "limit", limit);
    add_param(params, "cursor", cursor);
    return params;
}

json::value MessageInput::to_json() const { return json::object{{"text", text}}; }

json::value SendMessage::to_json() const { return json::object{{"convoId", convo_id}, {"message", message.to_json()}}; }

json::value UpdateRead::to_json() const {
    json::object out;
    out["convoId"] = convo_id;
    if (message_id) out["messageId"] = *message_id;
    return out;
}

}  // namespace atproto::lexicon::convo
