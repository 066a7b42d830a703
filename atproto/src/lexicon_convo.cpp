/*
 * Turns chat requests into what is sent: the queries list their parameters by name in to_params,
 * and the other requests build a JSON object in to_json.
 */
#include <atproto/lexicon/convo.hpp>

#include "lexicon_fields.hpp"

namespace atproto::lexicon {

QUEV_LEXICON_DECODED(convo::Sender)
QUEV_LEXICON_DECODED(convo::MessageView)
QUEV_LEXICON_DECODED(convo::DeletedMessageView)
QUEV_LEXICON_DECODED(convo::ConvoView)
QUEV_LEXICON_DECODED(convo::ConvoOutput)
QUEV_LEXICON_DECODED(convo::ListConvosOutput)
QUEV_LEXICON_DECODED(convo::GetMessagesOutput)

namespace convo {

using detail::add_param;
namespace json = boost::json;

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

Params GetMessages::to_params() const {
    Params params;
    add_param(params, "convoId", convo_id);
    add_param(params, "limit", limit);
    add_param(params, "cursor", cursor);
    return params;
}

json::value MessageInput::to_json() const { return json::object{{"text", text}}; }

// The message is nested as its own object, built by MessageInput:
// {"convoId":"c1","message":{"text":"hi"}}.
json::value SendMessage::to_json() const { return json::object{{"convoId", convo_id}, {"message", message.to_json()}}; }

json::value UpdateRead::to_json() const {
    json::object out;
    out["convoId"] = convo_id;
    // Without a message id the key is left out, not written as null, so the whole result is
    // {"convoId":"c1"}. The check must also come before the dereference, since reading an empty
    // optional is undefined.
    if (message_id) out["messageId"] = *message_id;
    return out;
}

}  // namespace convo

}  // namespace atproto::lexicon
