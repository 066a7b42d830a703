/*
 * Builds the classic-2000 theme: black text on a grey background, with pure blue, green, yellow
 * and red for the remaining palette roles.
 */
#include <quev_core/theme.hpp>

namespace quev_core {

ui::Theme classic_2000() {
    ui::Palette palette;
    palette.background = ui::Color::hex(0xC0C0C0);
    palette.text = ui::Color::hex(0x000000);
    palette.primary = ui::Color::hex(0x0000FF);
    palette.success = ui::Color::hex(0x00FF00);
    palette.warning = ui::Color::hex(0xFFFF00);
    palette.danger = ui::Color::hex(0xFF0000);
    return ui::Theme::custom("classic-2000", palette);
}

}  // namespace quev_core
