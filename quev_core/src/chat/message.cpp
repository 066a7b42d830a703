// Debug forms of the chat window's messages.

#include <quev_core/chat/message.hpp>

#include <ui/format.hpp>

namespace quev_core::chat {

namespace debug = logging::debug_form;

namespace message {
// No value to show, so the bare name stands without brackets.
void debug_fmt(debug::Out& out, const DeselectRow&) { out += "DeselectRow"; }
void debug_fmt(debug::Out& out, const Editor& value) {
    // ui::text_editor::debug gives the action as text, so the name and brackets are added around
    // it here.
    out += "Editor(";
    out += ui::text_editor::debug(value.action);
    out += ')';
}
// Messages with one value go through debug::tuple, which gets the name and the value without a
// field name.
void debug_fmt(debug::Out& out, const HoverRow& value) { debug::tuple(out, "HoverRow", value.row); }
void debug_fmt(debug::Out& out, const ReplyingTo& value) { debug::tuple(out, "ReplyingTo", value.row); }
void debug_fmt(debug::Out& out, const SelectRow& value) { debug::tuple(out, "SelectRow", value.row); }
void debug_fmt(debug::Out& out, const SendMessage& value) {
    // Two fields, so the record form is used and names them both.
    debug::record(out, "SendMessage", debug::field("text", value.text), debug::field("reply_id", value.reply_id));
}
void debug_fmt(debug::Out& out, const UnHover& value) { debug::tuple(out, "UnHover", value.row); }
void debug_fmt(debug::Out& out, const VerticalScrolled& value) { debug::tuple(out, "VerticalScrolled", value.value); }
}  // namespace message

}  // namespace quev_core::chat
