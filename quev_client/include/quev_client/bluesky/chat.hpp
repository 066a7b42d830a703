#pragma once
// A direct-message conversation.

#include <logging/debug_form.hpp>
#include <quev_client/bluesky/buddy.hpp>
#include <quev_client/datetime.hpp>

#include <atproto/lexicon/convo.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace quev_client::bluesky::chat {

struct Chat {
    std::string id;
    std::vector<buddy::User> members;  // every member, the user included, in the service's order
    Datetime sort_at;                  // time of the last message
    std::uint64_t unread_count = 0;

    bool operator==(const Chat&) const = default;
};

void debug_fmt(logging::debug_form::Out& out, const Chat& value);

}  // namespace quev_client::bluesky::chat

namespace quev_client::bluesky {
using chat::Chat;
}  // namespace quev_client::bluesky
