#pragma once
// A row's number in one chat window's log, handed out from 1 in the order in
// which message or post ids are first seen.

#include <logging/debug_form.hpp>

#include <compare>
#include <cstdint>
#include <functional>

namespace quev_core::chat {

struct RowId {
    std::uint32_t value = 0;
    friend constexpr auto operator<=>(RowId, RowId) = default;
};

// `RowId(7)`.
inline void debug_fmt(logging::debug_form::Out& out, RowId id) { logging::debug_form::tuple(out, "RowId", id.value); }

}  // namespace quev_core::chat

template <>
struct std::hash<quev_core::chat::RowId> {
    std::size_t operator()(quev_core::chat::RowId id) const noexcept { return std::hash<std::uint32_t>{}(id.value); }
};

template <>
struct fmt::formatter<quev_core::chat::RowId> : logging::debug_form::Formatter<quev_core::chat::RowId> {};
