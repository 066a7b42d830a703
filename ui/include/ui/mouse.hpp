#pragma once
// Mouse input: buttons, wheel deltas, the cursor as a widget sees it, and the
// cursor shapes a widget can ask for.

#include <ui/geometry.hpp>

#include <cstdint>
#include <optional>

namespace ui::mouse {

enum class Button : std::uint8_t { Left, Right, Middle, Back, Forward, Other };

// A wheel turn: in lines (a notched wheel) or in pixels (a touchpad).
struct ScrollDelta {
    enum class Unit : std::uint8_t { Lines, Pixels };
    Unit unit = Unit::Lines;
    float x = 0;
    float y = 0;

    static constexpr ScrollDelta lines(float x, float y) { return {Unit::Lines, x, y}; }
    static constexpr ScrollDelta pixels(float x, float y) { return {Unit::Pixels, x, y}; }
    friend constexpr bool operator==(ScrollDelta, ScrollDelta) = default;
};

// Where the cursor is, when it is over the window at all; in logical pixels
// of the window (widgets inside a scrolled area see it translated).
class Cursor {
public:
    constexpr Cursor() = default;
    static constexpr Cursor at(Point p) { return Cursor(p); }
    static constexpr Cursor unavailable() { return Cursor(); }

    constexpr std::optional<Point> position() const { return position_; }
    constexpr bool is_over(const Rectangle& bounds) const { return position_ && bounds.contains(*position_); }
    constexpr std::optional<Point> position_over(const Rectangle& bounds) const {
        return is_over(bounds) ? position_ : std::nullopt;
    }
    constexpr Cursor operator+(Vector v) const { return position_ ? Cursor(*position_ + v) : Cursor(); }
    constexpr Cursor operator-(Vector v) const { return position_ ? Cursor(*position_ - v) : Cursor(); }
    friend constexpr bool operator==(Cursor, Cursor) = default;

private:
    constexpr explicit Cursor(Point p) : position_(p) {}
    std::optional<Point> position_{};
};

// Cursor shapes. `None` means "no opinion": a parent may choose.
enum class Interaction : std::uint8_t {
    None,
    Idle,
    Pointer,
    Grab,
    Grabbing,
    Text,
    Crosshair,
    Working,
    NotAllowed,
    Move,
    Copy,
    Help,
    ZoomIn,
    ZoomOut,
    ResizingHorizontally,    // west-east
    ResizingVertically,      // north-south
    ResizingDiagonallyUp,    // south-west to north-east
    ResizingDiagonallyDown,  // north-west to south-east
    ResizingNorth,
    ResizingSouth,
    ResizingEast,
    ResizingWest,
    ResizingNorthEast,
    ResizingNorthWest,
    ResizingSouthEast,
    ResizingSouthWest,
};

}  // namespace ui::mouse
