/*
 * Makes a style function that draws the given border color over no background, whatever the theme.
 */
#include <quev_win9x/container_border.hpp>

namespace quev_win9x {

std::function<ui::ContainerStyle(const ui::Theme&)> container_border(ui::Color color) {
    return [color](const ui::Theme&) { return ui::ContainerStyle{std::nullopt, color, {}, false}; };
}

}  // namespace quev_win9x
