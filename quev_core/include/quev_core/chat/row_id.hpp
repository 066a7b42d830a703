#pragma once
// A row's number in one chat window's log, handed out from 1 in the order in
// which message or post ids are first seen.

#include <quev_client/debug.hpp>

#include <compare>
#include <cstdint>
#include <functional>

namespace quev_core::chat {

struct RowId {
    std::uint32_t value = 0;
    friend constexpr auto operator<=>(RowId, RowId) = default;
};

// `RowId(7)`.
inline void debug_fmt(quev_client::debug::Out& out, RowId id) { quev_client::debug::tuple(out, "RowId", id.value); }

}  // namespace quev_core::chat

template <>
struct std::hash<quev_core::chat::RowId> {
    std::size_t operator()(quev_core::chat::RowId id) const noexcept { return std::hash<std::uint32_t>{}(id.value); }
};

template <>
struct fmt::formatter<quev_core::chat::RowId> : quev_client::debug::Formatter<quev_core::chat::RowId> {};
