#pragma once
// The chat window's action bar.

#include <quev_core/chat/kind.hpp>
#include <quev_core/chat/row_id.hpp>
#include <quev_core/message.hpp>

#include <optional>

namespace quev_core::chat {

// The reply toggle's message for its new value: reply to `selected` when
// switched on, to nothing when switched off.
quev_core::Message reply_button(const ChatKind& kind, std::optional<RowId> selected, bool on);

}  // namespace quev_core::chat
