#pragma once
// A container style that only paints a background colour.

#include <ui/widgets/container.hpp>

#include <functional>

namespace quev_win9x {

std::function<ui::ContainerStyle(const ui::Theme&)> container_border(ui::Color color);

}  // namespace quev_win9x
