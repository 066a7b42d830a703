#include <quev_core/message.hpp>
#include <quev_core/theme.hpp>
#include <quev_core/windows/window.hpp>

#include <quev_client/bluesky/action.hpp>

#include <ui/format.hpp>

namespace quev_core {

namespace debug = quev_client::debug;

namespace chat {

std::string ChatKind::cmp_key() const {
    switch (tag) {
        case Tag::Chat: return "chat-" + id;
        case Tag::Feed: return "feed-" + id;
        case Tag::List: return "list-" + id;
    }
    return id;
}

void debug_fmt(debug::Out& out, const ChatKind& kind) {
    static constexpr std::string_view names[] = {"Chat", "Feed", "List"};
    debug::tuple(out, names[static_cast<int>(kind.tag)], kind.id);
}

namespace message {
void debug_fmt(debug::Out& out, const DeselectRow&) { out += "DeselectRow"; }
void debug_fmt(debug::Out& out, const Editor& value) {
    out += "Editor(";
    out += ui::text_editor::debug(value.action);
    out += ')';
}
void debug_fmt(debug::Out& out, const HoverRow& value) { debug::tuple(out, "HoverRow", value.row); }
void debug_fmt(debug::Out& out, const ReplyingTo& value) { debug::tuple(out, "ReplyingTo", value.row); }
void debug_fmt(debug::Out& out, const ScrollButtonDown&) { out += "ScrollButtonDown"; }
void debug_fmt(debug::Out& out, const ScrollButtonUp&) { out += "ScrollButtonUp"; }
void debug_fmt(debug::Out& out, const Scrolled& value) {
    out += "Scrolled(";
    out += ui::scrollable::debug(value.viewport);
    out += ')';
}
void debug_fmt(debug::Out& out, const SelectRow& value) { debug::tuple(out, "SelectRow", value.row); }
void debug_fmt(debug::Out& out, const SendMessage& value) {
    debug::record(out, "SendMessage", debug::field("text", value.text), debug::field("reply_id", value.reply_id));
}
void debug_fmt(debug::Out& out, const UnHover& value) { debug::tuple(out, "UnHover", value.row); }
void debug_fmt(debug::Out& out, const VerticalScrolled& value) { debug::tuple(out, "VerticalScrolled", value.value); }
}  // namespace message

}  // namespace chat

namespace buddy_list::message {
void debug_fmt(debug::Out& out, const ScrollButtonDown&) { out += "ScrollButtonDown"; }
void debug_fmt(debug::Out& out, const ScrollButtonUp&) { out += "ScrollButtonUp"; }
void debug_fmt(debug::Out& out, const Scrolled& value) {
    out += "Scrolled(";
    out += ui::scrollable::debug(value.viewport);
    out += ')';
}
void debug_fmt(debug::Out& out, const SelectRow& value) { debug::tuple(out, "SelectRow", value.index); }
void debug_fmt(debug::Out& out, const SelectListRow& value) { debug::tuple(out, "SelectListRow", value.group); }
void debug_fmt(debug::Out& out, const SelectChildRow& value) {
    debug::tuple(out, "SelectChildRow", value.group, value.id);
}
void debug_fmt(debug::Out& out, const VerticalScrolled& value) { debug::tuple(out, "VerticalScrolled", value.value); }
void debug_fmt(debug::Out& out, const ToggleList& value) { debug::tuple(out, "ToggleList", value.group); }
}  // namespace buddy_list::message

namespace sign_on::message {
using quev_client::bluesky::password_mask;
void debug_fmt(debug::Out& out, const ScreenNameChanged& value) { debug::tuple(out, "ScreenNameChanged", value.text); }
void debug_fmt(debug::Out& out, const PasswordChanged&) {
    out += "PasswordChanged(";
    out += password_mask;
    out += ')';
}
void debug_fmt(debug::Out& out, const ClickedAppPasswordLink&) { out += "ClickedAppPasswordLink"; }
void debug_fmt(debug::Out& out, const Submit& value) {
    out += "Submit { username: ";
    debug::write(out, value.username);
    out += ", password: ";
    out += password_mask;
    out += " }";
}
}  // namespace sign_on::message

namespace window::message {
void debug_fmt(debug::Out& out, const Close&) { out += "Close"; }
void debug_fmt(debug::Out& out, const Closed&) { out += "Closed"; }
void debug_fmt(debug::Out& out, const Drag&) { out += "Drag"; }
void debug_fmt(debug::Out& out, const DragResize& value) {
    fmt::format_to(std::back_inserter(out), "DragResize({})", value.direction);
}
void debug_fmt(debug::Out& out, const Focused&) { out += "Focused"; }
void debug_fmt(debug::Out& out, const Opened&) { out += "Opened"; }
void debug_fmt(debug::Out& out, const ScaleChanged& value) { debug::tuple(out, "ScaleChanged", value.value); }
void debug_fmt(debug::Out& out, const ScaleInputChanged& value) { debug::tuple(out, "ScaleInputChanged", value.value); }
void debug_fmt(debug::Out& out, const TitleChanged& value) { debug::tuple(out, "TitleChanged", value.value); }
void debug_fmt(debug::Out& out, const Unfocused&) { out += "Unfocused"; }
}  // namespace window::message

void debug_fmt(debug::Out& out, Confirmation value) {
    out += value == Confirmation::Confirmed ? "Confirmed" : "Cancelled";
}

void debug_fmt(debug::Out& out, const Message& value) {
    std::visit([&out](const auto& m) { debug_fmt(out, m); }, value.variant());
}

namespace message {

bool OpenConfirm::operator==(const OpenConfirm& other) const {
    return text == other.text && title == other.title && on_confirm == other.on_confirm && on_cancel == other.on_cancel;
}

bool WindowEvent::operator==(const WindowEvent& other) const {
    return id == other.id && fmt::format("{}", event) == fmt::format("{}", other.event);
}

namespace {
template <class T>
void fmt_into(debug::Out& out, std::string_view name, const T& value) {
    fmt::format_to(std::back_inserter(out), "{}({})", name, value);
}
}  // namespace

void debug_fmt(debug::Out& out, const Action& value) { debug::tuple(out, "Action", value.action); }
void debug_fmt(debug::Out& out, const BuddyList& value) { debug::tuple(out, "BuddyList", value.message); }
void debug_fmt(debug::Out& out, const Chat& value) { debug::tuple(out, "Chat", value.kind, value.message); }
void debug_fmt(debug::Out& out, const Client& value) { debug::tuple(out, "Client", *value.message); }
void debug_fmt(debug::Out& out, const CloseChat& value) { debug::tuple(out, "CloseChat", value.kind); }
void debug_fmt(debug::Out& out, const Confirm& value) {
    fmt::format_to(std::back_inserter(out), "Confirm({}, ", value.id);
    quev_core::debug_fmt(out, value.confirmation);
    out += ')';
}
void debug_fmt(debug::Out& out, const Key& value) { fmt_into(out, "Key", value.key); }
void debug_fmt(debug::Out& out, const OpenChat& value) {
    debug::tuple(out, "OpenChat", value.account_id, value.kind, value.title);
}
void debug_fmt(debug::Out& out, const OpenConfirm& value) {
    debug::record(out, "OpenConfirm", debug::field("text", value.text), debug::field("title", value.title),
                  debug::field("on_confirm", value.on_confirm), debug::field("on_cancel", value.on_cancel));
}
void debug_fmt(debug::Out& out, const NewChat& value) {
    debug::record(out, "NewChat", debug::field("account_id", value.account_id), debug::field("user_id", value.user_id),
                  debug::field("title", value.title));
}
void debug_fmt(debug::Out& out, const SignOn& value) { debug::tuple(out, "SignOn", value.message); }
void debug_fmt(debug::Out& out, const Window& value) {
    fmt::format_to(std::back_inserter(out), "Window({}, ", value.id);
    debug::write(out, value.message);
    out += ')';
}
void debug_fmt(debug::Out& out, const WindowEvent& value) {
    fmt::format_to(std::back_inserter(out), "WindowEvent({}, {})", value.id, value.event);
}
void debug_fmt(debug::Out& out, const None&) { out += "None"; }

}  // namespace message

Message resize_message(ui::window::Id id, ui::window::Direction direction) {
    return window_message(id, window::message::DragResize{direction});
}

ui::Theme classic_2000() {
    ui::Palette palette;
    palette.background = ui::Color::hex(0xC0C0C0);
    palette.text = ui::Color::hex(0x000000);
    palette.primary = ui::Color::hex(0x0000FF);
    palette.success = ui::Color::hex(0x00FF00);
    palette.warning = ui::Color::hex(0xFFFF00);
    palette.danger = ui::Color::hex(0xFF0000);
    return ui::Theme::custom("classic-2000", palette);
}

}  // namespace quev_core
