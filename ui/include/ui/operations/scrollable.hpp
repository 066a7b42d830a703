#pragma once
// Operations that move a scrollable found by its id.

#include <ui/operation.hpp>

#include <memory>

namespace ui::operation {

// Snaps to a relative offset: 0 is the top, 1 the bottom (clamped to 0..1).
std::unique_ptr<Operation> snap_to(widget::Id id, RelativeOffset offset);
// Scrolls to an offset in pixels (clamped to the scrollable range).
std::unique_ptr<Operation> scroll_to(widget::Id id, AbsoluteOffset offset);

}  // namespace ui::operation
