// Debug forms and comparisons of the App's messages.

#include <quev_core/message.hpp>

#include <quev_client/bluesky/action.hpp>

#include <ui/format.hpp>

namespace quev_core {

namespace debug = logging::debug_form;

// Any value other than Confirmed prints as Cancelled, so a third enumerator would need a branch of
// its own.
void debug_fmt(debug::Out& out, Confirmation value) {
    out += value == Confirmation::Confirmed ? "Confirmed" : "Cancelled";
}

// The overload is chosen by the type of the alternative held, so each alternative needs its own
// debug_fmt.
void debug_fmt(debug::Out& out, const Message& value) {
    std::visit([&out](const auto& m) { debug_fmt(out, m); }, value.variant());
}

namespace message {

// All four fields must match: the same words with a different on_confirm or on_cancel make a
// different message.
bool OpenConfirm::operator==(const OpenConfirm& other) const {
    return text == other.text && title == other.title && on_confirm == other.on_confirm && on_cancel == other.on_cancel;
}

// Events are compared by their formatted text, so two that print alike count as equal. The id is
// tested first, which spares the formatting when the windows differ.
bool WindowEvent::operator==(const WindowEvent& other) const {
    return id == other.id && fmt::format("{}", event) == fmt::format("{}", other.event);
}

namespace {
// Prints the value with its own fmt formatter, written straight into the buffer.
template <class T>
void fmt_into(debug::Out& out, std::string_view name, const T& value) {
    fmt::format_to(std::back_inserter(out), "{}({})", name, value);
}
}  // namespace

void debug_fmt(debug::Out& out, const Action& value) { debug::tuple(out, "Action", value.action); }
void debug_fmt(debug::Out& out, const BuddyList& value) { debug::tuple(out, "BuddyList", value.message); }
void debug_fmt(debug::Out& out, const Chat& value) { debug::tuple(out, "Chat", value.kind, value.message); }
// Prints the client message itself rather than its holder, so the holder must not be empty.
void debug_fmt(debug::Out& out, const Client& value) { debug::tuple(out, "Client", *value.message); }
void debug_fmt(debug::Out& out, const CloseChat& value) { debug::tuple(out, "CloseChat", value.kind); }
// Gives Confirm(id, Confirmed) or Confirm(id, Cancelled). The qualified call names the overload of
// the enclosing namespace, which the overloads here hide from ordinary lookup.
void debug_fmt(debug::Out& out, const Confirm& value) {
    fmt::format_to(std::back_inserter(out), "Confirm({}, ", value.id);
    quev_core::debug_fmt(out, value.confirmation);
    out += ')';
}
void debug_fmt(debug::Out& out, const Key& value) { fmt_into(out, "Key", value.key); }
void debug_fmt(debug::Out& out, const OpenChat& value) {
    debug::tuple(out, "OpenChat", value.account_id, value.kind, value.title);
}
void debug_fmt(debug::Out& out, const OpenConfirm& value) {
    debug::record(out, "OpenConfirm", debug::field("text", value.text), debug::field("title", value.title),
                  debug::field("on_confirm", value.on_confirm), debug::field("on_cancel", value.on_cancel));
}
void debug_fmt(debug::Out& out, const NewChat& value) {
    debug::record(out, "NewChat", debug::field("account_id", value.account_id), debug::field("user_id", value.user_id),
                  debug::field("title", value.title));
}
void debug_fmt(debug::Out& out, const SignOn& value) { debug::tuple(out, "SignOn", value.message); }
// The id goes through its fmt formatter, the message through debug::write.
void debug_fmt(debug::Out& out, const Window& value) {
    fmt::format_to(std::back_inserter(out), "Window({}, ", value.id);
    debug::write(out, value.message);
    out += ')';
}
// Uses the same event text that operator== compares, so a change to the event's formatter also
// changes which events are equal.
void debug_fmt(debug::Out& out, const WindowEvent& value) {
    fmt::format_to(std::back_inserter(out), "WindowEvent({}, {})", value.id, value.event);
}
void debug_fmt(debug::Out& out, const None&) { out += "None"; }

}  // namespace message

}  // namespace quev_core
