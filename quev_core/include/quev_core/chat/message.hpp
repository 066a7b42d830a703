/*
 * Gathers what a chat window can report into one variant, which travels with the window's
 * `ChatKind` in the outer `Chat` message. Rows are named by `RowId`, a number that counts within
 * one log, so a message means nothing without that kind: `RowId(7)` in two windows is two
 * different rows. Equality goes by alternative first, then by its fields.
 */
#pragma once
// A chat window's messages, carried as `Message::Chat(kind, ..)`.

#include <quev_core/chat/row_id.hpp>
#include <quev_core/scroll_message.hpp>

#include <logging/debug_form.hpp>

#include <ui/widgets/text_editor.hpp>

#include <optional>
#include <string>
#include <variant>

namespace quev_core::chat {

namespace message {
struct DeselectRow {
    bool operator==(const DeselectRow&) const = default;
};
struct Editor {
    ui::text_editor::Action action;
    bool operator==(const Editor&) const = default;
};
struct HoverRow {
    RowId row;
    bool operator==(const HoverRow&) const = default;
};
struct ReplyingTo {
    // Empty when no row is being answered; an empty one is unequal to one holding any `RowId`.
    std::optional<RowId> row;
    bool operator==(const ReplyingTo&) const = default;
};
using scroll_message::ScrollButtonDown;
using scroll_message::ScrollButtonUp;
using scroll_message::Scrolled;
struct SelectRow {
    RowId row;
    bool operator==(const SelectRow&) const = default;
};
// Carries its own copy of the text and of the row answered, so it does not depend on what the
// editor holds when it is handled.
struct SendMessage {
    std::string text;
    std::optional<RowId> reply_id;
    bool operator==(const SendMessage&) const = default;
};
struct UnHover {
    RowId row;
    bool operator==(const UnHover&) const = default;
};
struct VerticalScrolled {
    // Compared as a plain float, so a NaN would make a message unequal even to itself.
    float value;
    bool operator==(const VerticalScrolled&) const = default;
};

void debug_fmt(logging::debug_form::Out& out, const DeselectRow&);
void debug_fmt(logging::debug_form::Out& out, const Editor& value);
void debug_fmt(logging::debug_form::Out& out, const HoverRow& value);
void debug_fmt(logging::debug_form::Out& out, const ReplyingTo& value);
void debug_fmt(logging::debug_form::Out& out, const SelectRow& value);
void debug_fmt(logging::debug_form::Out& out, const SendMessage& value);
void debug_fmt(logging::debug_form::Out& out, const UnHover& value);
void debug_fmt(logging::debug_form::Out& out, const VerticalScrolled& value);
}  // namespace message

using Message = std::variant<message::DeselectRow, message::Editor, message::HoverRow, message::ReplyingTo,
                             message::ScrollButtonDown, message::ScrollButtonUp, message::Scrolled, message::SelectRow,
                             message::SendMessage, message::UnHover, message::VerticalScrolled>;

}  // namespace quev_core::chat
