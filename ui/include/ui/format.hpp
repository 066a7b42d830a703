/*
 * Lets fmt print the toolkit's value types directly. A `debug` overload turns a value into a
 * string, and the `fmt::formatter` specialization for its type inherits `detail::DebugFormatter`,
 * which calls that overload and copies the string to the output.
 */
#pragma once
// Debug forms of the toolkit's values (events, keys, geometry, colours) in the
// derived style: type or variant name, then the fields by name.

#include <ui/color.hpp>
#include <ui/event.hpp>
#include <ui/geometry.hpp>

#include <fmt/format.h>

#include <string>

namespace ui {

std::string debug(Point p);
std::string debug(Size s);
std::string debug(const Rectangle& r);
std::string debug(Color c);
std::string debug(const keyboard::Key& k);
std::string debug(keyboard::Modifiers m);
std::string debug(const Event& e);

namespace detail {
template <class T>
struct DebugFormatter {
    // Consumes no format specification, so `{}` works while a width such as `{:>8}` is rejected.
    constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
    template <class Context>
    auto format(const T& value, Context& ctx) const {
        // `Event` is an alias of a `std::variant`, so argument-dependent lookup does not search
        // `ui` for it; its overload is found because it is declared above this template.
        return fmt::format_to(ctx.out(), "{}", debug(value));
    }
};
}  // namespace detail

}  // namespace ui

template <>
struct fmt::formatter<ui::Point> : ui::detail::DebugFormatter<ui::Point> {};
template <>
struct fmt::formatter<ui::Size> : ui::detail::DebugFormatter<ui::Size> {};
template <>
struct fmt::formatter<ui::Rectangle> : ui::detail::DebugFormatter<ui::Rectangle> {};
template <>
struct fmt::formatter<ui::Color> : ui::detail::DebugFormatter<ui::Color> {};
template <>
struct fmt::formatter<ui::keyboard::Key> : ui::detail::DebugFormatter<ui::keyboard::Key> {};
template <>
struct fmt::formatter<ui::keyboard::Modifiers> : ui::detail::DebugFormatter<ui::keyboard::Modifiers> {};
template <>
struct fmt::formatter<ui::Event> : ui::detail::DebugFormatter<ui::Event> {};
