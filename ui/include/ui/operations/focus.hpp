#pragma once
// Operations that move the keyboard focus. Focusable widgets are visited in
// tree order; at most one holds the focus afterwards.

#include <ui/operation.hpp>

#include <memory>

namespace ui::operation {

// Focuses the widget with `id` and unfocuses every other one.
std::unique_ptr<Operation> focus(widget::Id id);
// Moves the focus to the next focusable widget, wrapping after the last;
// with nothing focused, to the first.
std::unique_ptr<Operation> focus_next();
// The same backwards; with nothing focused, to the last.
std::unique_ptr<Operation> focus_previous();
// Unfocuses every widget.
std::unique_ptr<Operation> unfocus();

}  // namespace ui::operation
