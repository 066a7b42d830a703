#pragma once
// Classifying presses into single, double and triple clicks.

#include <ui/geometry.hpp>
#include <ui/mouse.hpp>
#include <ui/time.hpp>

#include <chrono>
#include <cstdint>
#include <optional>

namespace ui::mouse {

class Click {
public:
    enum class Kind : std::uint8_t { Single, Double, Triple };

    // The rule: a press of the same button within `interval` of the previous
    // one and at most `distance` logical pixels from it continues the series
    // (single, double, triple, then double again); anything else starts anew.
    static constexpr auto interval = std::chrono::milliseconds(400);
    static constexpr float distance = 4;

    static Click make(Point position, Button button, std::optional<Click> previous, time::Instant now = time::now());

    Kind kind() const { return kind_; }
    Point position() const { return position_; }

private:
    Click(Kind k, Point p, Button b, time::Instant t) : kind_(k), position_(p), button_(b), time_(t) {}
    Kind kind_;
    Point position_;
    Button button_;
    time::Instant time_;
};

}  // namespace ui::mouse
