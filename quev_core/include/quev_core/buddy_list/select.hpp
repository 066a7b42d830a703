#pragma once
// The selection mark of the Buddy List's lines.

#include <quev_core/message.hpp>

#include <ui/widget.hpp>

namespace quev_core::buddy_list {

// The dotted selection mark on yellow around `content` when `selected`.
ui::Element<quev_core::Message> select(bool selected, ui::Element<quev_core::Message> content);

}  // namespace quev_core::buddy_list
