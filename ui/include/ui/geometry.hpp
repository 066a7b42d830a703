/*
 * Supplies small value types whose operations return new values and leave their operands
 * unchanged. Positions and displacements are separate types: subtracting two points gives a
 * vector, and a vector moves a point or a rectangle. Rectangles store a corner and a size, and
 * derive their far edges by addition. Equality compares the floats exactly, with no tolerance for
 * rounding.
 */
#pragma once
// Plain geometry in logical pixels: points, vectors, sizes, rectangles, padding.

#include <algorithm>
#include <cmath>

namespace ui {

struct Vector {
    float x = 0;
    float y = 0;

    friend constexpr Vector operator+(Vector a, Vector b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector operator-(Vector a, Vector b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vector operator-(Vector a) { return {-a.x, -a.y}; }
    friend constexpr Vector operator*(Vector a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr bool operator==(Vector, Vector) = default;
};

struct Point {
    float x = 0;
    float y = 0;

    friend constexpr Point operator+(Point p, Vector v) { return {p.x + v.x, p.y + v.y}; }
    friend constexpr Point operator-(Point p, Vector v) { return {p.x - v.x, p.y - v.y}; }
    // The displacement that leads from `b` to `a`, so `b + (a - b)` gives `a` again, up to
    // rounding.
    friend constexpr Vector operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr bool operator==(Point, Point) = default;

    float distance(Point other) const { return std::hypot(x - other.x, y - other.y); }
};

struct Size {
    float width = 0;
    float height = 0;

    // Stands for "no limit" on an axis: `min` with an unbounded size returns the other, finite
    // size.
    static constexpr float infinity = INFINITY;
    static constexpr Size zero() { return {0, 0}; }
    static constexpr Size unbounded() { return {infinity, infinity}; }

    constexpr Size min(Size o) const { return {std::min(width, o.width), std::min(height, o.height)}; }
    constexpr Size max(Size o) const { return {std::max(width, o.width), std::max(height, o.height)}; }
    constexpr Size expand(Size by) const { return {width + by.width, height + by.height}; }
    friend constexpr Size operator*(Size s, float k) { return {s.width * k, s.height * k}; }
    friend constexpr bool operator==(Size, Size) = default;
};

// Top, right, bottom, left, in that order (as CSS).
struct Padding {
    float top = 0;
    float right = 0;
    float bottom = 0;
    float left = 0;

    static constexpr Padding all(float p) { return {p, p, p, p}; }
    constexpr float horizontal() const { return left + right; }
    constexpr float vertical() const { return top + bottom; }
    // The padding cut down so that it fits between `inner` and `outer`: left and
    // top first, then right and bottom take what is left.
    Padding fit(Size inner, Size outer) const {
        // Clamped at zero, so content larger than `outer` leaves no room for padding instead of a
        // negative amount.
        const float free_w = std::max(outer.width - inner.width, 0.0f);
        const float free_h = std::max(outer.height - inner.height, 0.0f);
        const float l = std::min(left, free_w);
        const float t = std::min(top, free_h);
        // With 10 on every side, an inner width of 100 and an outer width of 115, 15 is free: left
        // takes 10 and right gets the remaining 5.
        return {t, std::min(right, free_w - l), std::min(bottom, free_h - t), l};
    }
    friend constexpr bool operator==(Padding, Padding) = default;
};

struct Rectangle {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    static constexpr Rectangle from(Point p, Size s) { return {p.x, p.y, s.width, s.height}; }
    static constexpr Rectangle with_size(Size s) { return {0, 0, s.width, s.height}; }
    // Reaches without end to the right and downwards from the origin; points with a negative
    // coordinate lie outside it.
    static constexpr Rectangle infinite() { return {0, 0, INFINITY, INFINITY}; }

    constexpr Point position() const { return {x, y}; }
    constexpr Size size() const { return {width, height}; }
    constexpr Point center() const { return {x + width / 2, y + height / 2}; }
    constexpr float right() const { return x + width; }
    constexpr float bottom() const { return y + height; }

    // Left and top edges inclusive, right and bottom exclusive.
    constexpr bool contains(Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    // The comparisons are strict, so rectangles that merely share an edge do not intersect: x
    // ranges 0 to 10 and 10 to 20 give false.
    constexpr bool intersects(const Rectangle& o) const {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
    // Empty (zero-sized) when the two do not meet.
    Rectangle intersection(const Rectangle& o) const {
        const float l = std::max(x, o.x), t = std::max(y, o.y);
        const float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        // Without this return, disjoint rectangles would yield a negative width or height. The
        // corner is still (l, t), so an empty result is not necessarily at the origin.
        if (r <= l || b <= t) return {l, t, 0, 0};
        return {l, t, r - l, b - t};
    }
    // The smallest rectangle around both. An empty one still counts by its position: {0, 0, 0, 0}
    // united with {50, 50, 10, 10} gives {0, 0, 60, 60}.
    Rectangle united(const Rectangle& o) const {
        const float l = std::min(x, o.x), t = std::min(y, o.y);
        return {l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
    }
    // Does not clamp: a width of 10 shrunk by 6 on both sides becomes -2. Cutting the padding with
    // `Padding::fit` beforehand avoids this.
    constexpr Rectangle shrink(Padding p) const {
        return {x + p.left, y + p.top, width - p.horizontal(), height - p.vertical()};
    }
    constexpr Rectangle expand(Padding p) const {
        return {x - p.left, y - p.top, width + p.horizontal(), height + p.vertical()};
    }
    friend constexpr Rectangle operator+(Rectangle r, Vector v) { return {r.x + v.x, r.y + v.y, r.width, r.height}; }
    friend constexpr Rectangle operator-(Rectangle r, Vector v) { return {r.x - v.x, r.y - v.y, r.width, r.height}; }
    // Scales about the origin, so the position changes along with the size: {10, 10, 20, 20} times
    // 2 is {20, 20, 40, 40}.
    friend constexpr Rectangle operator*(Rectangle r, float s) { return {r.x * s, r.y * s, r.width * s, r.height * s}; }
    friend constexpr bool operator==(const Rectangle&, const Rectangle&) = default;
};

}  // namespace ui
