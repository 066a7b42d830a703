/*
 * Gives scrollable areas a white content box with a black border and grey rails, ignoring theme
 * and status.
 */
#include <quev_win9x/scrollable.hpp>

#include <quev_win9x/colors.hpp>

namespace quev_win9x {

ui::scrollable::Style scrollable_style(const ui::Theme&, ui::scrollable::Status) {
    ui::scrollable::Style s;
    s.container = {color::black, ui::Background(color::white), {}, true};
    s.vertical_rail = {ui::Background(color::face), {}, {color::face, {}}};
    // Unlike the vertical rail, this one has no background of its own, so just its scroller is
    // painted.
    s.horizontal_rail = {std::nullopt, {}, {color::face, {}}};
    s.gap = std::nullopt;
    return s;
}

}  // namespace quev_win9x
