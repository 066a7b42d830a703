#pragma once
// The base of a widget around one element that it lays out, draws and hands
// events to as they are: the widget adds only state or behaviour of its own
// (a key, mouse messages) and overrides just those parts.

#include <ui/widget.hpp>

#include <utility>
#include <vector>

namespace ui {

template <class Message>
class Wrapper : public Widget<Message> {
public:
    Sizing size() const override { return content_.widget().size(); }
    Sizing size_hint() const override { return content_.widget().size_hint(); }

    std::vector<widget::Tree> children() const override { return widget::only_child(content_); }
    void diff(widget::Tree& tree) const override { widget::diff_only_child(tree, content_); }

    Node layout(widget::Tree& tree, Renderer& r, const Limits& limits) override {
        return content_.widget().layout(tree.children[0], r, limits);
    }
    void reveal(widget::Tree& tree, Renderer& r, Node& node, const Rectangle& visible) override {
        content_.widget().reveal(tree.children[0], r, node, visible);
    }
    void draw(const widget::Tree& tree, Renderer& r, const Theme& theme, const Style& style, Layout layout,
              mouse::Cursor cursor, const Rectangle& viewport) const override {
        content_.widget().draw(tree.children[0], r, theme, style, layout, cursor, viewport);
    }
    void operate(widget::Tree& tree, Layout layout, Renderer& r, operation::Operation& op) override {
        content_.widget().operate(tree.children[0], layout, r, op);
    }
    event::Status update(widget::Tree& tree, const Event& event, Layout layout, mouse::Cursor cursor, Renderer& r,
                         Clipboard& clipboard, Shell<Message>& shell, const Rectangle& viewport) override {
        return content_.widget().update(tree.children[0], event, layout, cursor, r, clipboard, shell, viewport);
    }
    mouse::Interaction mouse_interaction(const widget::Tree& tree, Layout layout, mouse::Cursor cursor,
                                         const Rectangle& viewport, const Renderer& r) const override {
        return content_.widget().mouse_interaction(tree.children[0], layout, cursor, viewport, r);
    }

protected:
    explicit Wrapper(Element<Message> content) : content_(std::move(content)) {}

    Element<Message> content_;
};

}  // namespace ui
