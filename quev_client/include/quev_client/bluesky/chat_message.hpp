#pragma once
// One direct message.

#include <logging/debug_form.hpp>
#include <quev_client/datetime.hpp>

#include <string>

namespace quev_client::bluesky::chat_message {

struct ChatMessage {
    std::string id;
    std::string chat_id;
    std::string reply_id;    // empty: direct messages carry no reply link
    std::string reply_root;  // empty, as reply_id
    Datetime sort_at;        // when it was sent
    std::string text;
    std::string user_id;  // the sender's DID

    bool operator==(const ChatMessage&) const = default;
};

void debug_fmt(logging::debug_form::Out& out, const ChatMessage& value);

}  // namespace quev_client::bluesky::chat_message

namespace quev_client::bluesky {
using chat_message::ChatMessage;
}  // namespace quev_client::bluesky
