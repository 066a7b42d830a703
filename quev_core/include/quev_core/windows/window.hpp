#pragma once
// The one interface every window implements. The App keeps windows boxed in
// its registry and calls these on the main thread only.

#include <quev_core/chat/kind.hpp>
#include <quev_core/message.hpp>

#include <ui/task.hpp>
#include <ui/theme.hpp>
#include <ui/widget.hpp>
#include <ui/window.hpp>

#include <optional>
#include <string>

namespace quev_core {

// Inside a window's own namespace `Message` is that window's message type.
using AppMessage = Message;
using Task = ui::Task<Message>;
using Element = ui::Element<Message>;

class Window {
public:
    virtual ~Window() = default;

    // Which conversation, feed or list the window shows; chat windows only.
    virtual std::optional<chat::ChatKind> chat_kind() const { return std::nullopt; }
    // Called when the opening is requested, before the window exists; the
    // task runs once it does.
    virtual Task on_open(ui::window::Id) { return Task::none(); }
    virtual Task on_close() { return Task::none(); }
    virtual Task on_focus() { return Task::none(); }
    virtual Task on_unfocus() { return Task::none(); }
    virtual float scale_factor() const = 0;
    virtual ui::Theme theme() const = 0;
    virtual std::string title() const = 0;
    virtual Task update(Message message) = 0;
    virtual Element view(ui::window::Id id) const = 0;
};

// A window whose title bar looks different while it has the focus: it keeps
// whether it has.
class FocusTrackingWindow : public Window {
public:
    Task on_focus() override {
        focused_ = true;
        return Task::none();
    }
    Task on_unfocus() override {
        focused_ = false;
        return Task::none();
    }
    bool focused() const { return focused_; }

protected:
    explicit FocusTrackingWindow(bool focused) : focused_(focused) {}

    bool focused_;
};

// The resize message of a window's frame: `Window(id, DragResize(direction))`.
Message resize_message(ui::window::Id id, ui::window::Direction direction);

}  // namespace quev_core
