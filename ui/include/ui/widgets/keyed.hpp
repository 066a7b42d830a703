#pragma once
// Gives the state below one element an identity. The state tree matches
// widgets by position, so where a view reorders its items (a list sorted
// anew on every frame) the item that moves into a place would inherit the
// state of the one that was there: half of a double click, a hover, a held
// button. Under a key, that state lives only while the same key stays at
// the same place; a different key starts the content's state afresh.

#include <ui/widget.hpp>

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ui {

struct KeyedState {
    std::string key;
};

template <class Message>
class Keyed final : public Widget<Message> {
public:
    Keyed(std::string key, Element<Message> content) : key_(std::move(key)), content_(std::move(content)) {}

    Sizing size() const override { return content_.widget().size(); }
    Sizing size_hint() const override { return content_.widget().size_hint(); }

    widget::Tag tag() const override { return widget::Tag::of<KeyedState>(); }
    widget::State state() const override { return widget::State::make<KeyedState>(key_); }
    std::vector<widget::Tree> children() const override {
        std::vector<widget::Tree> c;
        c.emplace_back(content_);
        return c;
    }
    void diff(widget::Tree& tree) const override {
        if (tree.state.get<KeyedState>().key == key_) {
            tree.diff_children(std::span<const Element<Message>>(&content_, 1));
        } else {
            tree = widget::Tree(static_cast<const Widget<Message>&>(*this));
        }
    }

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

private:
    std::string key_;
    Element<Message> content_;
};

template <class Message>
Keyed<Message> keyed(std::string key, Element<Message> content) {
    return Keyed<Message>(std::move(key), std::move(content));
}

}  // namespace ui
