/*
 * Four plain value types, gathered in one variant, tell the Sign On window what was typed or
 * clicked. They compare by value, and each has a debug form for the log.
 */
#pragma once
// The Sign On window's messages. Their debug forms mask the password.

#include <logging/debug_form.hpp>

#include <string>
#include <variant>

namespace quev_core::sign_on {

namespace message {
struct ScreenNameChanged {
    std::string text;
    bool operator==(const ScreenNameChanged&) const = default;
};
struct PasswordChanged {
    std::string text;
    bool operator==(const PasswordChanged&) const = default;
};
struct ClickedAppPasswordLink {
    bool operator==(const ClickedAppPasswordLink&) const = default;
};
// Carries its own copies of both texts, so handling it does not depend on the window's fields.
struct Submit {
    std::string username;
    std::string password;
    bool operator==(const Submit&) const = default;
};

void debug_fmt(logging::debug_form::Out& out, const ScreenNameChanged& value);
// App::update traces each message it gets, so a form that printed this text would put the password
// into the log.
void debug_fmt(logging::debug_form::Out& out, const PasswordChanged& value);
void debug_fmt(logging::debug_form::Out& out, const ClickedAppPasswordLink&);
void debug_fmt(logging::debug_form::Out& out, const Submit& value);
}  // namespace message

using Message = std::variant<message::ScreenNameChanged, message::PasswordChanged, message::ClickedAppPasswordLink,
                             message::Submit>;

}  // namespace quev_core::sign_on
