/*
 * Draws a one-pixel dotted frame by walking a checkerboard of pixels and filling those on the
 * edge.
 */
#include <quev_win9x/dotted_border.hpp>

#include <cmath>

namespace quev_win9x {

void draw_dots(const ui::Rectangle& b, ui::Color color, ui::Renderer& renderer) {
    // One column more than rows: floor(w + 1) columns, floor(h) rows.
    const long columns = std::max(0L, static_cast<long>(std::floor(b.width + 1)));
    const long rows = std::max(0L, static_cast<long>(std::floor(b.height)));
    for (long c = 0; c < columns; ++c) {
        const float x = b.x + static_cast<float>(c);
        const bool side = x < b.x + 1 || x >= b.x + b.width - 1;
        // Starting at the column's parity keeps only pixels whose column and row add up to an even
        // number: column 3 paints rows 1, 3, 5.
        for (long r = c % 2; r < rows; r += 2) {
            const float y = b.y + static_cast<float>(r);
            if (side || y < b.y + 1 || y >= b.y + b.height - 1) {
                renderer.fill_quad({{x, y, 1, 1}, {}, true}, color);
            }
        }
    }
}

}  // namespace quev_win9x
