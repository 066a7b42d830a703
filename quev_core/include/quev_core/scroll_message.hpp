#pragma once
// The messages of a window's classic scrollable: its arrow buttons and the
// position it reports. The Buddy List and the chat windows share them.

#include <logging/debug_form.hpp>

#include <ui/widgets/scrollable.hpp>

namespace quev_core::scroll_message {

struct ScrollButtonDown {
    bool operator==(const ScrollButtonDown&) const = default;
};
struct ScrollButtonUp {
    bool operator==(const ScrollButtonUp&) const = default;
};
struct Scrolled {
    ui::scrollable::Viewport viewport;
    bool operator==(const Scrolled&) const = default;
};

void debug_fmt(logging::debug_form::Out& out, const ScrollButtonDown&);
void debug_fmt(logging::debug_form::Out& out, const ScrollButtonUp&);
void debug_fmt(logging::debug_form::Out& out, const Scrolled& value);

}  // namespace quev_core::scroll_message
