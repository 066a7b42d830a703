#pragma once
// Small pictures of the classic look: the group chevron of the buddy list
// and glyphs of the Material Icons font drawn in a canvas.

#include <quev_win9x/scroll_bar.hpp>

#include <ui/widgets/canvas.hpp>

#include <cstdint>
#include <optional>

namespace quev_win9x {

void draw_chevron(ui::Point at, ArrowDirection direction, ui::Renderer& r);

// A black 7 x 7 triangle: right for a collapsed group, down for an expanded
// one (up is drawn too, left is not).
template <class Message>
class Chevron final : public ui::Widget<Message> {
public:
    Chevron(ui::Length width, ui::Length height, ArrowDirection direction)
        : width_(width), height_(height), direction_(direction) {}

    ui::Sizing size() const override { return {width_, height_}; }
    ui::Node layout(ui::widget::Tree&, ui::Renderer&, const ui::Limits& limits) override {
        return ui::Node(ui::Size{7, 7}.max(limits.min()).min(limits.max()));
    }
    void draw(const ui::widget::Tree&, ui::Renderer& r, const ui::Theme&, const ui::Style&, ui::Layout layout,
              ui::mouse::Cursor, const ui::Rectangle&) const override {
        draw_chevron(layout.position(), direction_, r);
    }

private:
    ui::Length width_;
    ui::Length height_;
    ArrowDirection direction_;
};

// Numbers of the icon-font table (icon names in alphabetical order) that the
// windows use.
namespace icon {
inline constexpr std::uint32_t BLOCK = 80;
inline constexpr std::uint32_t EXIT_TO_APP = 269;
inline constexpr std::uint32_t FAVORITE = 284;
inline constexpr std::uint32_t FLAG = 321;
inline constexpr std::uint32_t REPLY = 691;
}  // namespace icon

// The Material Icons code point of an icon number, if the table has it.
std::optional<char32_t> icon_code_point(std::uint32_t index);

// One icon-font glyph in `color`, or embossed grey (a white copy one pixel
// down and right under a #808080 one) when disabled. Place it in a canvas
// (10 x 10 in every window).
struct Icon final : ui::canvas::Program {
    std::uint32_t index = 0;
    ui::Color color = ui::Color::black();
    bool disabled = false;

    Icon(std::uint32_t i, ui::Color c, bool d) : index(i), color(c), disabled(d) {}
    void draw(ui::canvas::Frame& frame, const ui::Theme& theme, const ui::Rectangle& bounds,
              ui::mouse::Cursor cursor) const override;
};

}  // namespace quev_win9x
