/*
 * Draws the small symbols of the widgets: arrows built from one-pixel rows or columns, and font
 * glyphs chosen by number. An icon number goes through icon_code_point to a Unicode code point,
 * and utf8 turns that into the text Icon::draw hands to the frame. A number outside the table
 * draws nothing.
 */
#include <quev_win9x/icons.hpp>

#include <quev_win9x/colors.hpp>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace quev_win9x {

// The meaning of p depends on the direction: for Up it is the tip, with rows widening to both
// sides below it, for Down it is the left end of the widest row, and for Right it is two pixels
// left of the base, on the middle row.
void draw_chevron(ui::Point p, ArrowDirection direction, ui::Renderer& r) {
    auto quad = [&](float x, float y, float w, float h) {
        r.fill_quad({{p.x + x, p.y + y, w, h}, {}, true}, color::black);
    };
    switch (direction) {
        case ArrowDirection::Up: quad(0, 0, 1, 1), quad(-1, 1, 3, 1), quad(-2, 2, 5, 1), quad(-3, 3, 7, 1); break;
        case ArrowDirection::Right: quad(2, -3, 1, 7), quad(3, -2, 1, 5), quad(4, -1, 1, 3), quad(5, 0, 1, 1); break;
        case ArrowDirection::Down: quad(0, 0, 7, 1), quad(1, 1, 5, 1), quad(2, 2, 3, 1), quad(3, 3, 1, 1); break;
        case ArrowDirection::Left: break;
    }
}

namespace {

// The part of the font's table the windows use, sorted by number.
constexpr std::array<std::pair<std::uint32_t, char32_t>, 5> code_points{{
    {icon::BLOCK, U'\uE14B'},
    {icon::EXIT_TO_APP, U'\uE879'},
    {icon::FAVORITE, U'\uE87D'},
    {icon::FLAG, U'\uE153'},
    {icon::REPLY, U'\uE15E'},
}};

// Picks the length by range and puts six bits in each continuation byte. U+E14B takes the
// three-byte branch and gives EE 85 8B.
std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

}  // namespace

std::optional<char32_t> icon_code_point(std::uint32_t index) {
    // The binary search needs code_points to stay sorted by number; an entry added out of order
    // may not be found.
    const auto* it = std::lower_bound(code_points.begin(), code_points.end(), index,
                                      [](const auto& entry, std::uint32_t i) { return entry.first < i; });
    // The search stops at the first entry not below index, so a different number there means the
    // icon is absent.
    if (it == code_points.end() || it->first != index) return std::nullopt;
    return it->second;
}

void Icon::draw(ui::canvas::Frame& frame, const ui::Theme&, const ui::Rectangle& bounds, ui::mouse::Cursor) const {
    if (bounds.width < 1 || bounds.height < 1) return;
    const auto code = icon_code_point(index);
    if (!code) return;
    ui::canvas::Text glyph;
    glyph.content = utf8(*code);
    // The glyph scales with the height alone; the width matters just for the check above.
    glyph.size = bounds.height;
    glyph.line_height = ui::text::LineHeight::relative(1.2f);
    glyph.font = ui::Font::with_name("Material Icons");
    if (!disabled) {
        glyph.color = color;
        frame.fill_text(glyph);
        return;
    }
    // The disabled look is an embossed glyph: a white copy one pixel down and right, then the grey
    // one over it. Reversing the order would let the white cover the grey.
    glyph.position = {1, 1};
    glyph.color = color::white;
    frame.fill_text(glyph);
    glyph.position = {0, 0};
    glyph.color = color::shadow;
    frame.fill_text(glyph);
}

}  // namespace quev_win9x
