/*
 * Makes a style function for a one-pixel rule in the given color.
 */
#include <quev_win9x/rule.hpp>

namespace quev_win9x {

std::function<ui::RuleStyle(const ui::Theme&)> rule_style(ui::Color color) {
    return [color](const ui::Theme&) { return ui::RuleStyle{color, 1, {}, true}; };
}

}  // namespace quev_win9x
