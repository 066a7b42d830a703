/*
 * Classes a press as single, double or triple by comparing it with the previous click's button,
 * time and position.
 */
#include <ui/click.hpp>

namespace ui::mouse {

Click Click::make(Point position, Button button, std::optional<Click> previous, time::Instant now) {
    Kind kind = Kind::Single;
    if (previous && previous->button_ == button && now >= previous->time_ && now - previous->time_ <= interval &&
        position.distance(previous->position_) <= distance) {
        // A close press after a triple click counts as Double again, so a fast run goes Single,
        // Double, Triple, Double, Triple.
        kind = previous->kind_ == Kind::Double ? Kind::Triple : Kind::Double;
    }
    return Click(kind, position, button, now);
}

}  // namespace ui::mouse
