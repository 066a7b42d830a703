// Debug forms of the Buddy List window's messages.

#include <quev_core/buddy_list/message.hpp>

namespace quev_core {

namespace debug = logging::debug_form;

namespace buddy_list::message {
// Each overload hands debug::tuple the type's name and then its fields. They stand in the
// messages' own namespace, so an unqualified debug_fmt call finds them by argument-dependent
// lookup.
void debug_fmt(debug::Out& out, const SelectRow& value) { debug::tuple(out, "SelectRow", value.index); }
void debug_fmt(debug::Out& out, const SelectListRow& value) { debug::tuple(out, "SelectListRow", value.group); }
void debug_fmt(debug::Out& out, const SelectChildRow& value) {
    debug::tuple(out, "SelectChildRow", value.group, value.id);
}
void debug_fmt(debug::Out& out, const VerticalScrolled& value) { debug::tuple(out, "VerticalScrolled", value.value); }
void debug_fmt(debug::Out& out, const ToggleList& value) { debug::tuple(out, "ToggleList", value.group); }
}  // namespace buddy_list::message

}  // namespace quev_core
