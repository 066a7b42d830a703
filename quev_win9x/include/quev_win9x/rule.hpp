#pragma once
// The style of a classic 1-pixel separator.

#include <ui/widgets/rule.hpp>

#include <functional>

namespace quev_win9x {

// The full-length line in `color`, square ends, on whole pixels.
std::function<ui::RuleStyle(const ui::Theme&)> rule_style(ui::Color color);

}  // namespace quev_win9x
