#pragma once
// Windows as the runtime sees them: their ids and the settings they open with.

#include <ui/geometry.hpp>

#include <atomic>
#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui::window {

// Names one window for the life of the process; never reused.
class Id {
public:
    // A fresh id, unique in the process (safe from any thread).
    static Id unique() {
        static std::atomic<std::uint64_t> next{1};
        return Id(next.fetch_add(1, std::memory_order_relaxed));
    }
    constexpr std::uint64_t value() const { return value_; }
    friend constexpr auto operator<=>(Id, Id) = default;

private:
    constexpr explicit Id(std::uint64_t v) : value_(v) {}
    std::uint64_t value_;
};

// The edge or corner a window is resized from.
enum class Direction : std::uint8_t { North, South, East, West, NorthEast, NorthWest, SouthEast, SouthWest };

enum class Level : std::uint8_t { Normal, AlwaysOnBottom, AlwaysOnTop };

// Informational asks for attention politely (a flashing task bar entry);
// critical insists until the user looks.
enum class UserAttention : std::uint8_t { Critical, Informational };

struct Position {
    enum class Kind : std::uint8_t { Default, Centered, Specific };
    Kind kind = Kind::Default;
    Point point;  // for Specific, in logical pixels of the screen

    static constexpr Position platform_default() { return {}; }
    static constexpr Position centered() { return {Kind::Centered, {}}; }
    static constexpr Position specific(Point p) { return {Kind::Specific, p}; }
    friend constexpr bool operator==(Position, Position) = default;
};

// A window icon: 8-bit RGBA pixels, row by row.
class Icon {
public:
    // Fails when the pixel count does not match the size.
    static std::expected<Icon, std::string> from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                                      std::uint32_t height);
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    const std::vector<std::uint8_t>& rgba() const { return rgba_; }

private:
    Icon(std::vector<std::uint8_t> rgba, std::uint32_t w, std::uint32_t h)
        : rgba_(std::move(rgba)), width_(w), height_(h) {}
    std::vector<std::uint8_t> rgba_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

// Sizes are logical pixels before the application's scale factor, which the
// runtime applies when it opens the window.
struct Settings {
    Size size{1024, 768};
    std::optional<Size> min_size;
    std::optional<Size> max_size;
    Position position;
    bool visible = true;
    bool resizable = true;
    bool decorations = true;
    bool transparent = false;
    Level level = Level::Normal;
    // Close the window when the system asks to; otherwise only report the request.
    bool exit_on_close_request = true;
    std::optional<Icon> icon;
};

}  // namespace ui::window

template <>
struct std::hash<ui::window::Id> {
    std::size_t operator()(ui::window::Id id) const noexcept { return std::hash<std::uint64_t>{}(id.value()); }
};

#include <fmt/format.h>

// Debug forms: `Id(3)`, `NorthWest`.
template <>
struct fmt::formatter<ui::window::Id> : fmt::formatter<std::string_view> {
    template <class Ctx>
    auto format(ui::window::Id id, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "Id({})", id.value());
    }
};
template <>
struct fmt::formatter<ui::window::Direction> : fmt::formatter<std::string_view> {
    template <class Ctx>
    auto format(ui::window::Direction d, Ctx& ctx) const {
        static constexpr std::string_view names[] = {"North",     "South",     "East",      "West",
                                                     "NorthEast", "NorthWest", "SouthEast", "SouthWest"};
        return fmt::formatter<std::string_view>::format(names[static_cast<int>(d)], ctx);
    }
};
