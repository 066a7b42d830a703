#pragma once
// The frame every borderless window draws around its content: three bevelled
// rings whose outer 4 pixels are resize handles. It resizes nothing itself:
// a press on a handle sends what `on_resize` makes of the edge or corner.

#include <quev_win9x/detail/framed.hpp>

#include <ui/window.hpp>

#include <functional>
#include <optional>

namespace quev_win9x {

// The edge or corner of a frame with `bounds` under the cursor: corners
// (4 x 4) before edges (4 wide); nothing inside or when the cursor is not
// over the window.
std::optional<ui::window::Direction> cursor_direction(ui::mouse::Cursor cursor, const ui::Rectangle& bounds);

// The resize cursor for an edge or corner.
ui::mouse::Interaction resize_interaction(ui::window::Direction direction);

// Light grey, white and grey rings at top and left; black, grey and grey
// at right and bottom.
void draw_window_rings(const ui::Rectangle& bounds, ui::Renderer& r);

template <class Message>
class WindowBorder final : public detail::Framed<Message, WindowBorder<Message>> {
    using Base = detail::Framed<Message, WindowBorder<Message>>;

public:
    // Width and height fill, padding 4 (the rings and one pixel of window
    // background), no resize message.
    explicit WindowBorder(ui::Element<Message> content)
        : Base(std::move(content), ui::Length::fill(), ui::Length::fill(), ui::Padding::all(4)) {}

    WindowBorder on_resize(std::function<Message(ui::window::Direction)> f) && {
        return std::move(*this).with([&] { on_resize_ = std::move(f); });
    }

    void draw(const ui::widget::Tree& tree, ui::Renderer& r, const ui::Theme& theme, const ui::Style& style,
              ui::Layout layout, ui::mouse::Cursor cursor, const ui::Rectangle& viewport) const override {
        draw_window_rings(layout.bounds(), r);
        this->draw_content(tree, r, theme, style, layout, cursor, viewport);
    }

    ui::event::Status update(ui::widget::Tree& tree, const ui::Event& event, ui::Layout layout,
                             ui::mouse::Cursor cursor, ui::Renderer& r, ui::Clipboard& clipboard,
                             ui::Shell<Message>& shell, const ui::Rectangle& viewport) override {
        bool captured = false;
        if (ui::event::is_left_press(event) && on_resize_) {
            if (const auto direction = cursor_direction(cursor, layout.bounds())) {
                shell.publish(on_resize_(*direction));
                captured = true;
            }
        }
        return this->update_content_and(captured, tree, event, layout, cursor, r, clipboard, shell, viewport);
    }

    ui::mouse::Interaction mouse_interaction(const ui::widget::Tree& tree, ui::Layout layout, ui::mouse::Cursor cursor,
                                             const ui::Rectangle& viewport, const ui::Renderer& r) const override {
        if (const auto direction = cursor_direction(cursor, layout.bounds())) return resize_interaction(*direction);
        return this->content_interaction(tree, layout, cursor, viewport, r);
    }

private:
    std::function<Message(ui::window::Direction)> on_resize_;
};

}  // namespace quev_win9x
