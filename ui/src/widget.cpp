/*
 * Raises a fatal log when a state holder is empty or holds another type than wanted.
 */
#include <ui/widget.hpp>

#include <logging/log.hpp>

namespace ui::widget {

void State::check(const std::type_info& wanted) const {
    if (!holder_ || holder_->type() != wanted) {
        logging::fatal("widget state of the wrong type");
    }
}

}  // namespace ui::widget
