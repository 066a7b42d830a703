/*
 * Paints bevels as one-pixel lines, outermost colour first, and supplies the raised and pressed
 * colour sets, which differ only at top and left.
 */
#include <quev_win9x/bordered.hpp>

#include <quev_win9x/colors.hpp>

namespace quev_win9x {

void Borders::draw_borders(const ui::Rectangle& b, ui::Renderer& renderer) const {
    auto line = [&](ui::Color c, ui::Rectangle r) { renderer.fill_quad({r, {}, true}, c); };
    for (std::size_t n = 0; n < top.size(); ++n) {
        const auto i = static_cast<float>(n);
        line(top[n], {b.x + i, b.y + i, b.width - 2 * i, 1});
    }
    for (std::size_t n = 0; n < right.size(); ++n) {
        const auto i = static_cast<float>(n);
        line(right[n], {b.x + b.width - 1 - i, b.y + i, 1, b.height - 2 * i});
    }
    for (std::size_t n = 0; n < bottom.size(); ++n) {
        const auto i = static_cast<float>(n);
        line(bottom[n], {b.x + i, b.y + b.height - 1 - i, b.width - 2 * i, 1});
    }
    // One pixel shorter than the right line, so the bottom line, drawn earlier, keeps the lower
    // left corner: in a 20 x 10 frame the line at n = 1 covers rows 1 to 7 and leaves row 8.
    for (std::size_t n = 0; n < left.size(); ++n) {
        const auto i = static_cast<float>(n);
        line(left[n], {b.x + i, b.y + i, 1, b.height - 2 * i - 1});
    }
}

Borders borders(std::vector<ui::Color> top, std::vector<ui::Color> left) {
    return {std::move(top), {color::black, color::shadow}, {color::black, color::shadow}, std::move(left)};
}

Borders raised() { return borders({color::white}, {color::white}); }
Borders pressed() { return borders({color::black, color::shadow}, {color::black, color::shadow}); }

}  // namespace quev_win9x
