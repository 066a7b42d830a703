#pragma once
// A separator line across the space it is given.

#include <ui/widget.hpp>

#include <cmath>
#include <functional>

namespace ui {

struct RuleStyle {
    Color color = Color::hex(0x808080);
    float width = 1;  // thickness of the line
    Radius radius{};
    bool snap = true;
};

template <class Message>
class Rule final : public Widget<Message> {
public:
    // A horizontal line in a space `height` tall that fills the width.
    static Rule horizontal(float height) { return Rule(true, height); }
    // A vertical line in a space `width` wide that fills the height.
    static Rule vertical(float width) { return Rule(false, width); }

    Rule style(std::function<RuleStyle(const Theme&)> s) && {
        style_ = std::move(s);
        return std::move(*this);
    }

    Sizing size() const override {
        return horizontal_ ? Sizing{Length::fill(), Length::fixed(space_)}
                           : Sizing{Length::fixed(space_), Length::fill()};
    }
    Node layout(widget::Tree&, Renderer&, const Limits& limits) override {
        const Sizing s = size();
        return Node(limits.width(s.width).height(s.height).resolve(s, Size::zero()));
    }
    void draw(const widget::Tree&, Renderer& r, const Theme& theme, const Style&, Layout layout, mouse::Cursor,
              const Rectangle&) const override {
        const Rectangle b = layout.bounds();
        const RuleStyle s = style_ ? style_(theme) : RuleStyle{theme.extended_palette().background.strong.color};
        // The line sits in the middle of its space, on a whole pixel.
        const Rectangle line = horizontal_
                                   ? Rectangle{b.x, std::round(b.y + b.height / 2 - s.width / 2), b.width, s.width}
                                   : Rectangle{std::round(b.x + b.width / 2 - s.width / 2), b.y, s.width, b.height};
        r.fill_quad({line, {Color::transparent(), 0, s.radius}, s.snap}, s.color);
    }

private:
    Rule(bool horizontal, float space) : horizontal_(horizontal), space_(space) {}
    bool horizontal_;
    float space_;
    std::function<RuleStyle(const Theme&)> style_;
};

}  // namespace ui
