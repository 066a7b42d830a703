/*
 * Puts a dotted border on a yellow ground around selected content and hands other content back
 * unchanged; group headers and rows share it.
 */
#include <quev_core/buddy_list/select.hpp>

#include <quev_win9x/dotted_border.hpp>

#include <utility>

namespace quev_core::buddy_list {

ui::Element<quev_core::Message> select(bool selected, ui::Element<quev_core::Message> content) {
    if (!selected) return content;
    return quev_win9x::DottedBorder<quev_core::Message>(std::move(content))
        .dot_color(ui::Color::hex(0x2D08E3))
        .background(ui::Color::hex(0xFFFF00));
}

}  // namespace quev_core::buddy_list
