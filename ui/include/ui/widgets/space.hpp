/*
 * Takes up room in a layout and does nothing else: it resolves its two lengths against the limits
 * and draws nothing.
 */
#pragma once
// Empty space of a given width and height.

#include <ui/widget.hpp>

namespace ui {

template <class Message>
class Space final : public Widget<Message> {
public:
    Space(Length width, Length height) : width_(width), height_(height) {}
    // The other axis shrinks around zero content, so the space asks for no height of its own.
    static Space horizontal(Length width = Length::fill()) { return Space(width, Length::shrink()); }
    static Space vertical(Length height = Length::fill()) { return Space(Length::shrink(), height); }

    Sizing size() const override { return {width_, height_}; }
    Node layout(widget::Tree&, Renderer&, const Limits& limits) override {
        return Node(limits.resolve(width_, height_, Size::zero()));
    }
    void draw(const widget::Tree&, Renderer&, const Theme&, const Style&, Layout, mouse::Cursor,
              const Rectangle&) const override {}

private:
    Length width_;
    Length height_;
};

}  // namespace ui
