// Debug forms of the Sign On window's messages: the password never shows.

#include <quev_core/windows/sign_on_message.hpp>

#include <quev_client/bluesky/action.hpp>

namespace quev_core {

namespace debug = logging::debug_form;

namespace sign_on::message {
using quev_client::bluesky::password_mask;
void debug_fmt(debug::Out& out, const ScreenNameChanged& value) { debug::tuple(out, "ScreenNameChanged", value.text); }
// The parameter stays unnamed and unread, so the output is the same whatever was typed and gives
// away not even the length.
void debug_fmt(debug::Out& out, const PasswordChanged&) {
    out += "PasswordChanged(";
    out += password_mask;
    out += ')';
}
void debug_fmt(debug::Out& out, const ClickedAppPasswordLink&) { out += "ClickedAppPasswordLink"; }
void debug_fmt(debug::Out& out, const Submit& value) {
    out += "Submit { username: ";
    debug::write(out, value.username);
    out += ", password: ";
    // Only the username is written from the message; the mask must stay in step with
    // PasswordChanged, or a submit would reveal the password.
    out += password_mask;
    out += " }";
}
}  // namespace sign_on::message

}  // namespace quev_core
