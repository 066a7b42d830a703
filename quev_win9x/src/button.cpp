/*
 * Turns a button's enabled, pressed and hovered flags into one status and picks the bevel for a
 * status.
 */
#include <quev_win9x/button.hpp>

namespace quev_win9x {

// The result may be `own` itself, as for Active and Disabled, so `own` must outlive its use.
const Borders& bevel_for(Status status, const Borders& own) {
    static const Borders up = raised();
    static const Borders down = pressed();
    switch (status) {
        case Status::Hovered: return up;
        case Status::Pressed: return down;
        default: return own;
    }
}

Status status_of(bool enabled, bool pressed, bool hovered) {
    if (!enabled) return Status::Disabled;
    if (pressed) return Status::Pressed;
    return hovered ? Status::Hovered : Status::Active;
}

ui::Font button_font() { return ui::Font::with_name("Microsoft Sans Serif"); }

}  // namespace quev_win9x
