// Debug forms of the messages every window shares.

#include <quev_core/windows/window_message.hpp>

#include <ui/format.hpp>

namespace quev_core {

namespace debug = logging::debug_form;

namespace window::message {
// Forms without data append just their name. Nothing clears out, so a form can be nested inside a
// larger one.
void debug_fmt(debug::Out& out, const Close&) { out += "Close"; }
void debug_fmt(debug::Out& out, const Closed&) { out += "Closed"; }
void debug_fmt(debug::Out& out, const Drag&) { out += "Drag"; }
void debug_fmt(debug::Out& out, const DragResize& value) {
    // Formats through the back inserter straight onto the end of out, with no temporary string;
    // the direction's type needs a fmt formatter for this to compile.
    fmt::format_to(std::back_inserter(out), "DragResize({})", value.direction);
}
void debug_fmt(debug::Out& out, const Focused&) { out += "Focused"; }
void debug_fmt(debug::Out& out, const Opened&) { out += "Opened"; }
// The name is a literal, so renaming the type leaves the printed form unchanged until this is
// edited too.
void debug_fmt(debug::Out& out, const ScaleChanged& value) { debug::tuple(out, "ScaleChanged", value.value); }
void debug_fmt(debug::Out& out, const ScaleInputChanged& value) { debug::tuple(out, "ScaleInputChanged", value.value); }
void debug_fmt(debug::Out& out, const TitleChanged& value) { debug::tuple(out, "TitleChanged", value.value); }
void debug_fmt(debug::Out& out, const Unfocused&) { out += "Unfocused"; }
}  // namespace window::message

}  // namespace quev_core
