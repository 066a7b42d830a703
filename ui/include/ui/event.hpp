#pragma once
// Everything a window can tell its widgets, as one flat variant so a widget
// asks `std::get_if<mouse::ButtonPressed>(&event)` for what it cares about.

#include <ui/geometry.hpp>
#include <ui/keyboard.hpp>
#include <ui/mouse.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace ui {

namespace mouse {
struct CursorEntered {};
struct CursorLeft {};
struct CursorMoved {
    Point position{};
};
struct ButtonPressed {
    Button button = Button::Left;
};
struct ButtonReleased {
    Button button = Button::Left;
};
struct WheelScrolled {
    ScrollDelta delta;
};
}  // namespace mouse

namespace keyboard {
struct KeyPressed {
    Key key{};           // the key without the effect of modifiers ("a" with Shift held)
    Key modified_key{};  // the key with it ("A")
    Location location = Location::Standard;
    Modifiers modifiers{};
    std::optional<std::string> text{};  // what the press types, if anything
};
struct KeyReleased {
    Key key{};
    Key modified_key{};
    Location location = Location::Standard;
    Modifiers modifiers{};
};
struct ModifiersChanged {
    Modifiers modifiers{};
};
}  // namespace keyboard

namespace touch {
using Finger = std::uint64_t;
struct FingerPressed {
    Finger id = 0;
    Point position{};
};
struct FingerMoved {
    Finger id = 0;
    Point position{};
};
struct FingerLifted {
    Finger id = 0;
    Point position{};
};
struct FingerLost {
    Finger id = 0;
    Point position{};
};
}  // namespace touch

namespace input_method {
// Text an input method composed and committed: inserted as if typed.
struct Commit {
    std::string text;
};
}  // namespace input_method

namespace window {
struct Opened {
    std::optional<Point> position{};
    Size size{};
};
struct Closed {};
struct Moved {
    Point position{};
};
struct Resized {
    Size size{};
};
// The window is about to be drawn; widgets store the status they draw here.
// `window_focused`: whether the window has the keyboard focus (is the active
// window), so a caret shows and blinks only there.
struct RedrawRequested {
    std::chrono::steady_clock::time_point now;
    bool window_focused = true;
};
struct CloseRequested {};
struct Focused {};
struct Unfocused {};
struct Rescaled {
    float scale_factor = 1;
};
}  // namespace window

using Event = std::variant<mouse::CursorEntered, mouse::CursorLeft, mouse::CursorMoved, mouse::ButtonPressed,
                           mouse::ButtonReleased, mouse::WheelScrolled, keyboard::KeyPressed, keyboard::KeyReleased,
                           keyboard::ModifiersChanged, touch::FingerPressed, touch::FingerMoved, touch::FingerLifted,
                           touch::FingerLost, window::Opened, window::Closed, window::Moved, window::Resized,
                           window::RedrawRequested, window::CloseRequested, window::Focused, window::Unfocused,
                           window::Rescaled, input_method::Commit>;

namespace event {
// Whether a widget used the event; a captured event is not acted on by
// enclosing widgets and does not reach subscriptions.
enum class Status : std::uint8_t { Ignored, Captured };
constexpr Status merge(Status a, Status b) {
    return a == Status::Captured || b == Status::Captured ? Status::Captured : Status::Ignored;
}

inline bool is_left_press(const Event& e) {
    auto* p = std::get_if<mouse::ButtonPressed>(&e);
    return p && p->button == mouse::Button::Left;
}
inline bool is_left_release(const Event& e) {
    auto* p = std::get_if<mouse::ButtonReleased>(&e);
    return p && p->button == mouse::Button::Left;
}
}  // namespace event

}  // namespace ui
