#pragma once
// Bevels of the classic look: per-side stacks of 1-pixel lines, and a frame
// that draws them around one element.

#include <quev_win9x/detail/framed.hpp>

#include <ui/widget.hpp>

#include <vector>

namespace quev_win9x {

// One colour per 1-pixel line on each side, outermost first. Sides are
// independent: any list may be empty, and lengths may differ.
struct Borders {
    std::vector<ui::Color> top;
    std::vector<ui::Color> right;
    std::vector<ui::Color> bottom;
    std::vector<ui::Color> left;

    // Line i of a side is inset by i on both ends of its side. Sides go top,
    // right, bottom, left; the left lines stop one pixel short, so the
    // top-left corner is the left's, top-right the right's, and the bottom
    // corners the bottom's. Nothing is clamped.
    void draw_borders(const ui::Rectangle& bounds, ui::Renderer& renderer) const;

    friend bool operator==(const Borders&, const Borders&) = default;
};

// Top and left as given, right and bottom black outside #808080.
Borders borders(std::vector<ui::Color> top, std::vector<ui::Color> left);

// The two common bevels.
Borders raised();
Borders pressed();

// Draws `borders` around one element and keeps the element inside the lines.
template <class Message>
class Bordered final : public detail::Framed<Message, Bordered<Message>> {
    using Base = detail::Framed<Message, Bordered<Message>>;

public:
    // No lines, width and height fill, padding 3.
    explicit Bordered(ui::Element<Message> content)
        : Base(std::move(content), ui::Length::fill(), ui::Length::fill(), ui::Padding::all(3)) {}

    // Replaces the lines; the padding becomes the number of lines per side,
    // so the content starts just inside the innermost line.
    Bordered borders(std::vector<ui::Color> top, std::vector<ui::Color> right, std::vector<ui::Color> bottom,
                     std::vector<ui::Color> left) && {
        return std::move(*this).with([&] {
            this->padding_ = {static_cast<float>(top.size()), static_cast<float>(right.size()),
                              static_cast<float>(bottom.size()), static_cast<float>(left.size())};
            borders_ = {std::move(top), std::move(right), std::move(bottom), std::move(left)};
        });
    }

    void draw(const ui::widget::Tree& tree, ui::Renderer& r, const ui::Theme& theme, const ui::Style& style,
              ui::Layout layout, ui::mouse::Cursor cursor, const ui::Rectangle& viewport) const override {
        borders_.draw_borders(layout.bounds(), r);
        this->draw_content(tree, r, theme, style, layout, cursor, viewport);
    }

    const Borders& lines() const { return borders_; }

private:
    Borders borders_;
};

}  // namespace quev_win9x
