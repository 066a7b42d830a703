#pragma once
// Texts the chat windows compose from service records.

#include <quev_client/bluesky/buddy.hpp>
#include <quev_client/datetime.hpp>

#include <span>
#include <string>

namespace quev_core::chat {

// How a member is named: the display name when it has one, else the handle.
std::string user_name(const quev_client::bluesky::User& user);

// The names of every member but `account`, in order, joined by "," without
// a space; empty when the user talks only to themself.
std::string title_for_chat(std::string_view account, std::span<const quev_client::bluesky::User> members);

// "%B %e at %l:%M %p" of `time` in the local time zone (TZ honoured), in
// English whatever the locale: "March  5 at  9:07 PM".
std::string local_date_text(const quev_client::Datetime& time);

}  // namespace quev_core::chat
