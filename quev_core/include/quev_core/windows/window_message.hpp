/*
 * These value types cover both directions of a window's life: requests such as closing or
 * dragging, and announcements that something has happened. App::on_window handles Close, Closed,
 * Drag and DragResize itself and passes the others to the window they are addressed to.
 */
#pragma once
// Window-level messages shared by every window: moving, resizing, closing and
// the announcements of the window system. They travel as
// `Message::Window(id, ..)`.

#include <logging/debug_form.hpp>

#include <ui/window.hpp>

#include <string>
#include <variant>

namespace quev_core::window {

namespace message {
// A request only: the App asks the window system to close the window and keeps its state until
// Closed arrives.
struct Close {
    bool operator==(const Close&) const = default;
};
// Sent from the close events of the window system once the window is gone; the App then drops the
// window object.
struct Closed {
    bool operator==(const Closed&) const = default;
};
struct Drag {
    bool operator==(const Drag&) const = default;
};
struct DragResize {
    // The braces give a default-made message a defined direction rather than an indeterminate one.
    ui::window::Direction direction{};
    bool operator==(const DragResize&) const = default;
};
struct Focused {
    bool operator==(const Focused&) const = default;
};
// Made when the opening task yields its id, after the window was registered.
struct Opened {
    bool operator==(const Opened&) const = default;
};
struct ScaleChanged {
    std::string value;
    bool operator==(const ScaleChanged&) const = default;
};
struct ScaleInputChanged {
    std::string value;
    bool operator==(const ScaleInputChanged&) const = default;
};
struct TitleChanged {
    std::string value;
    bool operator==(const TitleChanged&) const = default;
};
struct Unfocused {
    bool operator==(const Unfocused&) const = default;
};

void debug_fmt(logging::debug_form::Out& out, const Close&);
void debug_fmt(logging::debug_form::Out& out, const Closed&);
void debug_fmt(logging::debug_form::Out& out, const Drag&);
void debug_fmt(logging::debug_form::Out& out, const DragResize& value);
void debug_fmt(logging::debug_form::Out& out, const Focused&);
void debug_fmt(logging::debug_form::Out& out, const Opened&);
void debug_fmt(logging::debug_form::Out& out, const ScaleChanged& value);
void debug_fmt(logging::debug_form::Out& out, const ScaleInputChanged& value);
void debug_fmt(logging::debug_form::Out& out, const TitleChanged& value);
void debug_fmt(logging::debug_form::Out& out, const Unfocused&);
}  // namespace message

using Message =
    std::variant<message::Close, message::Closed, message::Drag, message::DragResize, message::Focused, message::Opened,
                 message::ScaleChanged, message::ScaleInputChanged, message::TitleChanged, message::Unfocused>;

}  // namespace quev_core::window
