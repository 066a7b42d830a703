#pragma once
// The interface between the runtime and a backend (`ui/backend/qt`,
// `ui/backend/headless`).

#include <ui/clipboard.hpp>
#include <ui/mouse.hpp>
#include <ui/time.hpp>
#include <ui/window.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace ui {

// What a backend does for the runtime. Sizes and positions are in the
// platform's logical units (the runtime's logical pixels times the
// application's scale factor). Called on the main thread, except `post`.
class Platform {
public:
    virtual ~Platform() = default;
    virtual std::expected<void, std::string> open_window(window::Id id, const window::Settings& settings) = 0;
    virtual void close_window(window::Id id) = 0;
    // The platform's own scale factor for the window (device pixels per unit).
    virtual float scale_factor(window::Id id) const = 0;
    // Whether the window has the keyboard focus (is the active window) now;
    // later changes arrive as `window::Focused` and `window::Unfocused`.
    virtual bool is_focused(window::Id id) const = 0;
    virtual void set_title(window::Id id, const std::string& title) = 0;
    virtual void set_cursor(window::Id id, mouse::Interaction interaction) = 0;
    // Draw the window soon (`at`: not before that instant).
    virtual void request_redraw(window::Id id, std::optional<time::Instant> at) = 0;
    virtual void drag_window(window::Id id) = 0;
    virtual void drag_resize_window(window::Id id, window::Direction direction) = 0;
    virtual void set_level(window::Id id, window::Level level) = 0;
    virtual void request_user_attention(window::Id id, std::optional<window::UserAttention> attention) = 0;
    // Closes every window and ends the event loop.
    virtual void exit() = 0;
    // Runs `f` on the main thread in a later turn of the event loop; safe from any thread.
    virtual void post(std::move_only_function<void()> f) = 0;
    virtual Clipboard& clipboard() = 0;
};

}  // namespace ui
