/*
 * Provides the parts of a title bar: the cross of the close button, the background gradient and
 * the bold font.
 */
#include <quev_win9x/title_bar.hpp>

#include <array>
#include <numbers>

namespace quev_win9x {

namespace detail {
void draw_x_icon(const ui::Rectangle& b, ui::Renderer& r) {
    r.fill_quad({b, {}, false}, color::face);
    // Pairs of pixels from the outside in, the single centre pair last.
    static constexpr std::array<ui::Point, 13> offsets{
        {{3, 2}, {9, 2}, {3, 8}, {9, 8}, {4, 3}, {8, 3}, {4, 7}, {8, 7}, {5, 4}, {7, 4}, {5, 6}, {7, 6}, {6, 5}}};
    // Each offset paints a piece two pixels wide, so {3, 2} and {9, 2} cover columns 3-4 and 9-10
    // of the top row.
    for (const auto p : offsets) r.fill_quad({{b.x + p.x, b.y + p.y, 2, 1}, {}, false}, color::black);
}
}  // namespace detail

// The gradient is built once and moved into the returned function, so a change of focus needs a
// new call.
std::function<ui::ContainerStyle(const ui::Theme&)> title_gradient(bool focused) {
    ui::Gradient g;
    g.angle = std::numbers::pi_v<float> / 2;
    g.add_stop(0.0f, ui::Color::hex(focused ? 0x000080 : 0x808080));
    g.add_stop(1.0f, ui::Color::hex(focused ? 0x1084D0 : 0xB5B5B5));
    return [g = std::move(g)](const ui::Theme&) { return ui::ContainerStyle{std::nullopt, g, {}, false}; };
}

ui::Font title_font() { return ui::Font::with_name("Microsoft Sans Serif").bold(); }

}  // namespace quev_win9x
