#pragma once
// Readable forms of geometry values, for test failure messages and logs.

#include <ui/geometry.hpp>

#include <ostream>

namespace ui {

inline std::ostream& operator<<(std::ostream& os, Point p) { return os << "(" << p.x << ", " << p.y << ")"; }
inline std::ostream& operator<<(std::ostream& os, Size s) { return os << s.width << " x " << s.height; }
inline std::ostream& operator<<(std::ostream& os, const Rectangle& r) {
    return os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
inline std::ostream& operator<<(std::ostream& os, Padding p) {
    return os << "{" << p.top << ", " << p.right << ", " << p.bottom << ", " << p.left << "}";
}

}  // namespace ui
