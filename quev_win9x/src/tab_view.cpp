/*
 * Paints the raised edges of a tab view, for the panel and for its labels, out of one-pixel lines:
 * white at the left and top, shadow and black at the right, and at the bottom of the panel. The
 * selected label grows beyond its bounds, so it needs the larger clip from selected_clip and has
 * to be painted after what it overlaps.
 */
#include <quev_win9x/tab_view.hpp>

#include <quev_win9x/colors.hpp>

namespace quev_win9x::tab_view {

namespace {
void fill(ui::Renderer& r, ui::Rectangle b, ui::Color c) { r.fill_quad({b, {}, true}, c); }
}  // namespace

void draw_panel_top(const ui::Rectangle& b, float label_height, ui::Renderer& r) {
    fill(r, {b.x, b.y + label_height, b.width - 1, 1}, color::white);
}

// The frame starts l below the top; the white left line ends one pixel early to leave the black
// bottom row whole.
void draw_panel_frame(const ui::Rectangle& b, float l, ui::Renderer& r) {
    const float x = b.x, y = b.y, w = b.width, h = b.height;
    fill(r, {x + w - 1, y + l, 1, h - l}, color::black);
    fill(r, {x + w - 2, y + l + 1, 1, h - l - 2}, color::shadow);
    fill(r, {x, y + h - 1, w, 1}, color::black);
    fill(r, {x + 1, y + h - 2, w - 2, 1}, color::shadow);
    fill(r, {x, y + l, 1, h - l - 1}, color::white);
}

// This is the same rectangle that draw_selected_outline fills first; change both together or the
// outline is cut off.
ui::Rectangle selected_clip(const ui::Rectangle& b) { return {b.x - 2, b.y - 2, b.width + 3, b.height + 3}; }

void draw_selected_outline(const ui::Rectangle& b, ui::Renderer& r) {
    const float x = b.x, y = b.y, w = b.width, h = b.height;
    fill(r, {x - 2, y - 2, w + 3, h + 3}, color::face);
    fill(r, {x, y - 2, w - 1, 1}, color::white);
    fill(r, {x - 1, y - 1, 1, 1}, color::white);
    fill(r, {x + w - 1, y - 1, 1, 1}, color::black);
    fill(r, {x + w, y, 1, h + 1}, color::black);
    fill(r, {x + w - 1, y, 1, h + 1}, color::shadow);
    // Wipes the row just below the label after the right-hand lines have crossed it, so the label
    // opens into what lies beneath. The white left line comes later and keeps its last pixel.
    fill(r, {x - 2, y + h, w + 3, 1}, color::face);
    fill(r, {x - 2, y, 1, h + 1}, color::white);
}

void draw_outline(const ui::Rectangle& b, ui::Renderer& r) {
    const float x = b.x, y = b.y, w = b.width, h = b.height;
    fill(r, {x + 2, y, w - 4, 1}, color::white);
    fill(r, {x + 1, y + 1, 1, 1}, color::white);
    fill(r, {x + w - 2, y + 1, 1, 1}, color::black);
    fill(r, {x + w - 1, y + 2, 1, h - 2}, color::black);
    fill(r, {x + w - 2, y + 2, 1, h - 2}, color::shadow);
    fill(r, {x, y + 2, 1, h - 2}, color::white);
}

}  // namespace quev_win9x::tab_view
