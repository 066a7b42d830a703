#pragma once
// What the one-child frames of the classic look share: the content, its
// lengths and padding, the padded layout, the state tree with the content's
// state as the one child, and operations reported as a container without id.

#include <ui/widget.hpp>

#include <utility>
#include <vector>

namespace quev_win9x::detail {

// `Self` is the frame type, so that the builders return it. Nesting two
// frames of one type goes through an `Element`: `Frame(Frame(x))` moves.
template <class Message, class Self>
class Framed : public ui::Widget<Message> {
public:
    Self width(ui::Length l) && {
        return std::move(*this).with([&] { width_ = l; });
    }
    Self height(ui::Length l) && {
        return std::move(*this).with([&] { height_ = l; });
    }
    Self padding(ui::Padding p) && {
        return std::move(*this).with([&] { padding_ = p; });
    }
    Self padding(float p) && { return std::move(*this).padding(ui::Padding::all(p)); }

    ui::Sizing size() const override { return {width_, height_}; }

    ui::Node layout(ui::widget::Tree& tree, ui::Renderer& r, const ui::Limits& limits) override {
        return ui::layout::padded(limits, width_, height_, padding_, [&](const ui::Limits& l) {
            return content_.widget().layout(tree.children[0], r, l);
        });
    }

    std::vector<ui::widget::Tree> children() const override { return ui::widget::only_child(content_); }
    void diff(ui::widget::Tree& tree) const override { ui::widget::diff_only_child(tree, content_); }

    void operate(ui::widget::Tree& tree, ui::Layout layout, ui::Renderer& r, ui::operation::Operation& op) override {
        op.container(nullptr, layout.bounds(), [&](ui::operation::Operation& inner) {
            if (layout.child_count() > 0) content_.widget().operate(tree.children[0], layout.child(0), r, inner);
        });
    }

    // By default events and the cursor shape are the content's.
    ui::event::Status update(ui::widget::Tree& tree, const ui::Event& event, ui::Layout layout,
                             ui::mouse::Cursor cursor, ui::Renderer& r, ui::Clipboard& clipboard,
                             ui::Shell<Message>& shell, const ui::Rectangle& viewport) override {
        return update_content(tree, event, layout, cursor, r, clipboard, shell, viewport);
    }
    ui::mouse::Interaction mouse_interaction(const ui::widget::Tree& tree, ui::Layout layout, ui::mouse::Cursor cursor,
                                             const ui::Rectangle& viewport, const ui::Renderer& r) const override {
        return content_interaction(tree, layout, cursor, viewport, r);
    }

protected:
    Framed(ui::Element<Message> content, ui::Length width, ui::Length height, ui::Padding padding)
        : content_(std::move(content)), width_(width), height_(height), padding_(padding) {}
    Framed(Framed&&) = default;

    template <class F>
    Self with(F f) && {
        f();
        return std::move(static_cast<Self&>(*this));
    }

    // The content in its child node; nothing when the node has none.
    void draw_content(const ui::widget::Tree& tree, ui::Renderer& r, const ui::Theme& theme, const ui::Style& style,
                      ui::Layout layout, ui::mouse::Cursor cursor, const ui::Rectangle& viewport) const {
        if (layout.child_count() == 0) return;
        content_.widget().draw(tree.children[0], r, theme, style, layout.child(0), cursor, viewport);
    }
    ui::event::Status update_content(ui::widget::Tree& tree, const ui::Event& event, ui::Layout layout,
                                     ui::mouse::Cursor cursor, ui::Renderer& r, ui::Clipboard& clipboard,
                                     ui::Shell<Message>& shell, const ui::Rectangle& viewport) {
        if (layout.child_count() == 0) return ui::event::Status::Ignored;
        return content_.widget().update(tree.children[0], event, layout.child(0), cursor, r, clipboard, shell,
                                        viewport);
    }
    // The content sees every event; a frame that used the event itself
    // captures it whatever the content answered.
    ui::event::Status update_content_and(bool captured, ui::widget::Tree& tree, const ui::Event& event,
                                         ui::Layout layout, ui::mouse::Cursor cursor, ui::Renderer& r,
                                         ui::Clipboard& clipboard, ui::Shell<Message>& shell,
                                         const ui::Rectangle& viewport) {
        const auto inner = update_content(tree, event, layout, cursor, r, clipboard, shell, viewport);
        if (!captured) return inner;
        shell.capture_event();
        return ui::event::Status::Captured;
    }
    ui::mouse::Interaction content_interaction(const ui::widget::Tree& tree, ui::Layout layout,
                                               ui::mouse::Cursor cursor, const ui::Rectangle& viewport,
                                               const ui::Renderer& r) const {
        if (layout.child_count() == 0) return ui::mouse::Interaction::None;
        return content_.widget().mouse_interaction(tree.children[0], layout.child(0), cursor, viewport, r);
    }

    ui::Element<Message> content_;
    ui::Length width_;
    ui::Length height_;
    ui::Padding padding_;
};

// The look a widget draws is the one stored at the last redraw; between
// redraws a change asks for one.
template <class T, class Message>
void track_look(T& drawn, T now, const ui::Event& event, ui::Shell<Message>& shell) {
    if (std::holds_alternative<ui::window::RedrawRequested>(event)) {
        drawn = now;
    } else if (now != drawn) {
        shell.request_redraw();
    }
}

}  // namespace quev_win9x::detail
