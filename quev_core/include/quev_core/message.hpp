/*
 * Joins the messages of the separate windows, the client's results and the window system's events
 * into one variant type, so that a single update function can take them all. Window messages are
 * nested inside an alternative that says which window they belong to, by `ChatKind` or window id
 * where there can be several. A message may itself hold messages to be sent later, which is why
 * the type is declared first, boxed inside `OpenConfirm` and completed only after its
 * alternatives.
 */
#pragma once
// The message type of the whole user interface: what windows publish, what
// the service client delivers, and what the window system reports. Every
// message reaches `App::update` one at a time on the main thread.

#include <quev_core/box.hpp>
#include <quev_core/buddy_list/message.hpp>
#include <quev_core/chat/kind.hpp>
#include <quev_core/chat/message.hpp>
#include <quev_core/windows/sign_on_message.hpp>
#include <quev_core/windows/window_message.hpp>

#include <logging/debug_form.hpp>
#include <quev_client/bluesky/action.hpp>
#include <quev_client/bluesky/message.hpp>

#include <ui/event.hpp>
#include <ui/keyboard.hpp>
#include <ui/window.hpp>

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace quev_core {

enum class Confirmation : std::uint8_t { Confirmed, Cancelled };

// Declared ahead because `OpenConfirm` refers to it, while the variant it derives from needs
// `OpenConfirm` complete.
struct Message;

namespace message {
struct Action {
    quev_client::bluesky::Action action;
    bool operator==(const Action&) const = default;
};
struct BuddyList {
    buddy_list::Message message;
    bool operator==(const BuddyList&) const = default;
};
struct Chat {
    chat::ChatKind kind;
    chat::Message message;
    bool operator==(const Chat&) const = default;
};
// Shared, never changed: the App hands every window a copy, and a copy
// costs a pointer.
struct Client {
    std::shared_ptr<const quev_client::bluesky::Message> message;
    friend bool operator==(const Client& a, const Client& b) {
        // The same pointer, or two null ones, is equal at once without reading the result. Two
        // separate results are compared by content, and null against a result is unequal; the null
        // tests must come before the dereferences.
        return a.message == b.message || (a.message && b.message && *a.message == *b.message);
    }
};
struct CloseChat {
    chat::ChatKind kind;
    bool operator==(const CloseChat&) const = default;
};
// Brings back only the window and the answer; the messages that follow from the answer were given
// in `OpenConfirm`.
struct Confirm {
    ui::window::Id id;
    Confirmation confirmation;
    bool operator==(const Confirm&) const = default;
};
struct Key {
    ui::keyboard::Key key;
    bool operator==(const Key&) const = default;
};
struct OpenChat {
    std::string account_id;
    chat::ChatKind kind;
    std::string title;
    bool operator==(const OpenChat&) const = default;
};
struct OpenConfirm {
    std::string text;
    std::string title;
    // Boxed because a `Message` held directly would have to contain itself and have no finite
    // size.
    Box<Message> on_confirm;
    // Absent when cancelling has no message of its own.
    std::optional<Box<Message>> on_cancel;
    // Only declared here: comparing the boxed messages needs `Message` complete, which it is not
    // until further down.
    bool operator==(const OpenConfirm&) const;
};
struct NewChat {
    std::string account_id;
    std::string user_id;
    std::string title;
    bool operator==(const NewChat&) const = default;
};
struct SignOn {
    sign_on::Message message;
    bool operator==(const SignOn&) const = default;
};
struct Window {
    ui::window::Id id;
    window::Message message;
    bool operator==(const Window&) const = default;
};
struct WindowEvent {
    ui::window::Id id;
    ui::Event event;
    // Events have no equality of their own; equal debug forms count as equal.
    bool operator==(const WindowEvent&) const;
};
struct None {
    bool operator==(const None&) const = default;
};
}  // namespace message

using MessageVariant =
    std::variant<message::Action, message::BuddyList, message::Chat, message::Client, message::CloseChat,
                 message::Confirm, message::Key, message::OpenChat, message::OpenConfirm, message::NewChat,
                 message::SignOn, message::Window, message::WindowEvent, message::None>;

// Alternatives in declaration order; copying copies every payload but the
// client result, which copies share.
struct Message : MessageVariant {
    using MessageVariant::MessageVariant;
    using MessageVariant::operator=;
    // A default message is `None`. Left to the variant, it would be the first alternative, an
    // `Action`.
    Message() : MessageVariant(message::None{}) {}

    // Gives the plain `std::variant` base, for code that visits or tests the alternatives and
    // wants the variant type itself.
    const MessageVariant& variant() const { return *this; }
    MessageVariant& variant() { return *this; }
};

// Shorthands for the messages windows build most.
inline Message action(quev_client::bluesky::Action a) { return message::Action{std::move(a)}; }
inline Message window_message(ui::window::Id id, window::Message m) { return message::Window{id, std::move(m)}; }
// Moves the result into a new shared allocation once; every later copy of the message only shares
// it.
inline Message client(quev_client::bluesky::Message m) {
    return message::Client{std::make_shared<const quev_client::bluesky::Message>(std::move(m))};
}
// For a result that is already boxed: the pointer is moved in and the result itself is not
// allocated again.
inline Message client(quev_client::bluesky::BoxedMessage m) { return message::Client{std::move(m)}; }

void debug_fmt(logging::debug_form::Out& out, Confirmation value);
void debug_fmt(logging::debug_form::Out& out, const Message& value);
namespace message {
// These stand in the namespace of their types so that an unqualified `debug_fmt` call finds them
// through its argument. The order of declaration follows the variant.
void debug_fmt(logging::debug_form::Out& out, const Action& value);
void debug_fmt(logging::debug_form::Out& out, const BuddyList& value);
void debug_fmt(logging::debug_form::Out& out, const Chat& value);
void debug_fmt(logging::debug_form::Out& out, const Client& value);
void debug_fmt(logging::debug_form::Out& out, const CloseChat& value);
void debug_fmt(logging::debug_form::Out& out, const Confirm& value);
void debug_fmt(logging::debug_form::Out& out, const Key& value);
void debug_fmt(logging::debug_form::Out& out, const OpenChat& value);
void debug_fmt(logging::debug_form::Out& out, const OpenConfirm& value);
void debug_fmt(logging::debug_form::Out& out, const NewChat& value);
void debug_fmt(logging::debug_form::Out& out, const SignOn& value);
void debug_fmt(logging::debug_form::Out& out, const Window& value);
void debug_fmt(logging::debug_form::Out& out, const WindowEvent& value);
void debug_fmt(logging::debug_form::Out& out, const None&);
}  // namespace message

}  // namespace quev_core

// Lets `fmt` print a whole message, in its debug form. The specialization has to be seen before
// the first use that formats a `Message`, so it stays in this header.
template <>
struct fmt::formatter<quev_core::Message> : logging::debug_form::Formatter<quev_core::Message> {};
