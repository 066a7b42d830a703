/*
 * Supplies the look of text fields: a white background, the colors of the input by status, and the
 * font.
 */
#include <quev_win9x/text_input.hpp>

#include <quev_win9x/colors.hpp>

namespace quev_win9x {

ui::ContainerStyle field_background(const ui::Theme&) { return {std::nullopt, color::white, {}, false}; }

ui::text_input::Style text_field_style(const ui::Theme&, ui::text_input::Status status) {
    const ui::Color selection = ui::Color::hex(0xD0E9FB);
    // Disabled is the one status with its own colors; the others share the style below, and both
    // keep the same selection color.
    if (status == ui::text_input::Status::Disabled) {
        const ui::Color grey_text = ui::Color::hex(0x87888F);
        return {ui::Color::hex(0xBFBFC0), {}, color::black, grey_text, grey_text, selection};
    }
    return {color::white, {}, color::black, color::face, color::black, selection};
}

ui::Font field_font() { return ui::Font::with_name("WineTahoma"); }

}  // namespace quev_win9x
