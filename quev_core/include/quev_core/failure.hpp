#pragma once
// Where the user is told of a failure, and in which words: a failed sign-on
// in an alert above the Sign On window, a conversation that did not open in
// an alert of its own (its window does not exist yet), any other failed
// action in the chat window that sent it.

#include <quev_client/bluesky/message.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quev_core::failure {

// The alerts that tell of failures; each shows the newest failure of its kind.
enum class Alert { SignOn, Chat };

std::string_view alert_title(Alert alert);

struct Notice {
    std::optional<Alert> alert;  // none: the window that sent the action shows it
    std::string text;
};

Notice of(const quev_client::bluesky::message::ActionFailed& failed);
Notice of_sign_on(std::string_view error);

}  // namespace quev_core::failure
