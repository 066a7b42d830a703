/*
 * Paints a vertical scroll bar and its buttons from filled rectangles, and converts between values
 * and positions. The end value lies at the top and the start value at the bottom: draw_bar turns a
 * value into a thumb offset, and locate turns a pointer height back into a value. The thumb and
 * the unpressed buttons share draw_raised_face. Nothing is remembered between calls.
 */
#include <quev_win9x/scroll_bar.hpp>

#include <quev_win9x/colors.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace quev_win9x::scroll_bar {

namespace {

void fill(ui::Renderer& r, ui::Rectangle bounds, ui::Color c) { r.fill_quad({bounds, {}, true}, c); }

struct Row {
    float x, y, width;
};
// Black rows of the arrows, from the button's top-left corner.
constexpr std::array<Row, 4> up_arrow{{{7, 6, 1}, {6, 7, 3}, {5, 8, 5}, {4, 9, 7}}};
constexpr std::array<Row, 4> down_arrow{{{4, 6, 7}, {5, 7, 5}, {6, 8, 3}, {7, 9, 1}}};

}  // namespace

// The order of the fills decides the corners: the black right and bottom lines go over the white
// top line and the shadows, and the two left lines stop short so that the bottom edge stays
// intact.
void draw_raised_face(const ui::Rectangle& b, ui::Renderer& r) {
    const float x = b.x, y = b.y, w = b.width, h = b.height;
    fill(r, b, color::face);
    fill(r, {x, y, w, 1}, color::face);
    fill(r, {x, y + 1, w, 1}, color::white);
    fill(r, {x + w - 1, y, 1, h}, color::black);
    fill(r, {x + w - 2, y + 1, 1, h - 1}, color::shadow);
    fill(r, {x, y + h - 2, w - 1, 1}, color::shadow);
    fill(r, {x, y + h - 1, w, 1}, color::black);
    fill(r, {x, y, 1, h - 1}, color::face);
    fill(r, {x + 1, y + 1, 1, h - 3}, color::white);
}

void draw_button(const ui::Rectangle& b, ArrowDirection direction, bool pressed, ui::Renderer& r) {
    float shift = 0;
    if (pressed) {
        r.fill_quad({b, {color::shadow, 1, {}}, true}, color::face);
        // A pressed button moves its arrow one pixel right and down along with the flat face.
        shift = 1;
    } else {
        draw_raised_face(b, r);
    }
    // Directions other than Up and Down have no rows, so such a button shows its face alone.
    const std::array<Row, 4>* rows = direction == ArrowDirection::Up     ? &up_arrow
                                     : direction == ArrowDirection::Down ? &down_arrow
                                                                         : nullptr;
    if (rows == nullptr) return;
    for (const auto& row : *rows) fill(r, {b.x + row.x + shift, b.y + row.y + shift, row.width, 1}, color::black);
}

ui::Size thumb_size(const HandleShape& shape) {
    if (const auto* c = std::get_if<Circle>(&shape)) return {2 * c->radius, 2 * c->radius};
    const auto& rect = std::get<Rectangle>(shape);
    return {rect.width, rect.height};
}

Style scroll_bar_style(const ui::Theme&, Status) {
    return {{color::face, color::face, 4, {}}, {Rectangle{16, 40}, color::face, {}}};
}

void draw_bar(const ui::Rectangle& b, double value, double start, double end, ui::Size thumb, ui::Renderer& r) {
    fill(r, b, color::face);
    const long columns = static_cast<long>(b.width), rows = static_cast<long>(b.height);
    for (long c = 0; c < columns; ++c) {
        for (long row = c % 2; row < rows; row += 2) {
            fill(r, {b.x + static_cast<float>(c), b.y + static_cast<float>(row), 1, 1}, color::white);
        }
    }
    // With start 0, end 100, value 25, a bar 240 high and a thumb 40 high, this is (25 - 100) *
    // 200 / -100 = 150 pixels from the top. An empty range puts the thumb at the top instead of
    // dividing by zero.
    const double offset = start < end ? (value - end) * (b.height - thumb.height) / (start - end) : 0.0;
    draw_raised_face({b.x, b.y + static_cast<float>(offset), thumb.width, thumb.height}, r);
}

namespace {
// Ties away from zero, as std::round does.
double round_to(double v, double step) { return step > 0 ? std::round(v / step) * step : v; }
}  // namespace

// The two early returns clamp the pointer to the bar and also keep a bar of zero height away from
// the division. For the range 0 to 100, step 10 and a height of 200, a pointer 50 below the top
// gives 75, which rounds to 80.
double locate(double start, double end, double step, const ui::Rectangle& bounds, float y) {
    if (y >= bounds.y + bounds.height) return start;
    if (y <= bounds.y) return end;
    const double v = (end - start) * (1.0 - (static_cast<double>(y) - bounds.y) / bounds.height);
    // Rounding applies to the distance from start, so steps count from there; it can overshoot,
    // hence the cap at end.
    return std::min(round_to(v, step) + start, end);
}

// Snaps to the nearest multiple of step before moving on: with step 5, 7 becomes 10 but 8 becomes
// 15.
double increment(double value, double step, double end) {
    if (step <= 0) return value;
    return std::min((std::round(value / step) + 1) * step, end);
}

double decrement(double value, double step, double start) {
    if (step <= 0) return value;
    return std::max((std::round(value / step) - 1) * step, start);
}

}  // namespace quev_win9x::scroll_bar
