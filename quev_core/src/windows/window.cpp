/*
 * Wraps a resize direction in a DragResize message addressed to one window.
 */
#include <quev_core/message.hpp>
#include <quev_core/windows/window.hpp>

namespace quev_core {

Message resize_message(ui::window::Id id, ui::window::Direction direction) {
    return window_message(id, window::message::DragResize{direction});
}

}  // namespace quev_core
