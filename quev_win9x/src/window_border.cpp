/*
 * Turns the outer four pixels of a window into resize handles and paints its edge.
 * cursor_direction finds the edge or corner under the pointer, and resize_interaction gives the
 * pointer shape for that direction. draw_window_rings is independent of both.
 */
#include <quev_win9x/window_border.hpp>

#include <quev_win9x/bordered.hpp>
#include <quev_win9x/colors.hpp>

namespace quev_win9x {

std::optional<ui::window::Direction> cursor_direction(ui::mouse::Cursor cursor, const ui::Rectangle& b) {
    using D = ui::window::Direction;
    const auto p = cursor.position();
    if (!p) return std::nullopt;
    constexpr float band = 4;
    const float px = p->x, py = p->y;
    // The ranges include their first pixel and exclude their last bound: in a window 100 wide at x
    // 0, left covers 0 up to 4 and right covers 96 up to 100.
    const bool left = b.x <= px && px < b.x + band;
    const bool right = b.x + b.width - band <= px && px < b.x + b.width;
    const bool top = b.y <= py && py < b.y + band;
    const bool bottom = b.y + b.height - band <= py && py < b.y + b.height;
    const bool across = b.x <= px && px < b.x + b.width;
    const bool down = b.y <= py && py < b.y + b.height;
    // Corners come first because a corner point also satisfies the edge tests below: (2, 2) would
    // otherwise count as North.
    if (left && top) return D::NorthWest;
    if (right && top) return D::NorthEast;
    if (left && bottom) return D::SouthWest;
    if (right && bottom) return D::SouthEast;
    if (across && top) return D::North;
    if (left && down) return D::West;
    if (right && down) return D::East;
    if (across && bottom) return D::South;
    return std::nullopt;
}

ui::mouse::Interaction resize_interaction(ui::window::Direction direction) {
    using D = ui::window::Direction;
    using I = ui::mouse::Interaction;
    switch (direction) {
        case D::North:
        case D::South: return I::ResizingVertically;
        case D::East:
        case D::West: return I::ResizingHorizontally;
        case D::NorthEast:
        case D::SouthWest: return I::ResizingDiagonallyUp;
        case D::NorthWest:
        case D::SouthEast: return I::ResizingDiagonallyDown;
    }
    return I::None;
}

void draw_window_rings(const ui::Rectangle& bounds, ui::Renderer& r) {
    // Built on the first call and reused, as the colors do not depend on the bounds.
    static const Borders rings{{color::face, color::white, color::face},
                               {color::black, color::shadow, color::face},
                               {color::black, color::shadow, color::face},
                               {color::face, color::white, color::face}};
    rings.draw_borders(bounds, r);
}

}  // namespace quev_win9x
