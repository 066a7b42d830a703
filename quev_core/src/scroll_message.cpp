/*
 * Writes the debug forms of the scroll messages: the two button presses print as bare names, while
 * Scrolled also shows its viewport.
 */
#include <quev_core/scroll_message.hpp>

namespace quev_core::scroll_message {

namespace debug = logging::debug_form;

void debug_fmt(debug::Out& out, const ScrollButtonDown&) { out += "ScrollButtonDown"; }
void debug_fmt(debug::Out& out, const ScrollButtonUp&) { out += "ScrollButtonUp"; }
void debug_fmt(debug::Out& out, const Scrolled& value) {
    out += "Scrolled(";
    out += ui::scrollable::debug(value.viewport);
    out += ')';
}

}  // namespace quev_core::scroll_message
