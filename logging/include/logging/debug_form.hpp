#pragma once
// Debug text forms in the derived style used by every log line of the program:
// a type or variant name, then its fields (by name for record-like types, by
// position for tuple-like ones), texts quoted and escaped, optional values as
// None or Some(..), lists in brackets.
//
// A type opts in by declaring `void debug_fmt(logging::debug_form::Out&, const T&)` in its
// own namespace; `fmt::formatter` then prints that form for it.

#include <fmt/format.h>

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace logging::debug_form {

using Out = std::string;

template <typename T>
concept HasDebugFmt = requires(Out& out, const T& value) { debug_fmt(out, value); };

template <typename T>
void write(Out& out, const T& value);

namespace detail {
template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};
template <typename T>
struct is_vector : std::false_type {};
template <typename T, typename A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <typename T>
struct is_variant : std::false_type {};
template <typename... Ts>
struct is_variant<std::variant<Ts...>> : std::true_type {};
template <typename T>
struct is_unique_ptr : std::false_type {};
template <typename T, typename D>
struct is_unique_ptr<std::unique_ptr<T, D>> : std::true_type {};
}  // namespace detail

template <typename T>
void write(Out& out, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        fmt::format_to(std::back_inserter(out), "{:?}", std::string_view(value));
    } else if constexpr (detail::is_optional<T>::value) {
        if (value) {
            out += "Some(";
            write(out, *value);
            out += ')';
        } else {
            out += "None";
        }
    } else if constexpr (detail::is_vector<T>::value) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i) out += ", ";
            write(out, value[i]);
        }
        out += ']';
    } else if constexpr (detail::is_variant<T>::value) {
        std::visit([&out](const auto& alternative) { write(out, alternative); }, value);
    } else if constexpr (detail::is_unique_ptr<T>::value) {
        write(out, *value);  // a box prints as what it holds
    } else if constexpr (std::is_arithmetic_v<T>) {
        fmt::format_to(std::back_inserter(out), "{}", value);
    } else if constexpr (HasDebugFmt<T>) {
        debug_fmt(out, value);
    } else {
        fmt::format_to(std::back_inserter(out), "{}", value);
    }
}

template <typename T>
std::string to_string(const T& value) {
    Out out;
    write(out, value);
    return out;
}

template <typename T>
struct Field {
    std::string_view name;
    const T& value;
};

template <typename T>
Field<T> field(std::string_view name, const T& value) {
    return {name, value};
}

// `Name { a: 1, b: "x" }`, or just `Name` without fields.
template <typename... Ts>
void record(Out& out, std::string_view name, const Field<Ts>&... fields) {
    out += name;
    if constexpr (sizeof...(Ts) > 0) {
        bool first = true;
        auto one = [&](std::string_view field_name, const auto& value) {
            out += first ? " { " : ", ";
            first = false;
            out += field_name;
            out += ": ";
            write(out, value);
        };
        (one(fields.name, fields.value), ...);
        out += " }";
    }
}

// `Name(1, "x")`, or just `Name` without fields.
template <typename... Ts>
void tuple(Out& out, std::string_view name, const Ts&... values) {
    out += name;
    if constexpr (sizeof...(Ts) > 0) {
        bool first = true;
        auto one = [&](const auto& value) {
            out += first ? "(" : ", ";
            first = false;
            write(out, value);
        };
        (one(values), ...);
        out += ')';
    }
}

// Base of the formatters: no format options, prints the debug form.
template <typename T>
struct Formatter {
    constexpr auto parse(fmt::format_parse_context& ctx) -> decltype(ctx.begin()) {
        auto it = ctx.begin();
        if (it != ctx.end() && *it == '?') ++it;  // `{:?}` means the same
        return it;
    }
    auto format(const T& value, fmt::format_context& ctx) const -> decltype(ctx.out()) {
        Out out;
        write(out, value);
        return std::copy(out.begin(), out.end(), ctx.out());
    }
};

}  // namespace logging::debug_form

// Every type with a debug form is formattable. Variant aliases (which name a
// std:: type) get explicit specialisations next to their declaration instead.
template <typename T>
    requires logging::debug_form::HasDebugFmt<T>
struct fmt::formatter<T, char, void> : logging::debug_form::Formatter<T> {};
