// The chat window's action bar: like, reply, block and report in feeds and
// lists; block in conversations.

#include <quev_core/windows/chat.hpp>
#include <quev_core/windows/chat/action.hpp>

#include <quev_win9x/bordered.hpp>
#include <quev_win9x/button.hpp>
#include <quev_win9x/colors.hpp>
#include <quev_win9x/icons.hpp>
#include <quev_win9x/toggle_button.hpp>

#include <ui/widgets.hpp>

#include <fmt/format.h>

namespace quev_core::chat {

namespace act = quev_client::bluesky::action;
namespace app = quev_core::message;
namespace icon = quev_win9x::icon;
using ui::Length;

namespace {

constexpr ui::Padding button_padding{3, 4, 4, 3};

Element icon_canvas(std::uint32_t index, ui::Color color, bool disabled) {
    return ui::Canvas<AppMessage>(quev_win9x::Icon(index, color, disabled))
        .width(Length::fixed(10))
        .height(Length::fixed(10));
}

// A flat button that acts on release; disabled without a message.
Element flat_button(std::uint32_t index, ui::Color color, std::optional<AppMessage> on_release) {
    // A missing message is what disables the button: the icon is drawn disabled and no handler is
    // attached, so look and behaviour agree.
    const bool disabled = !on_release;
    auto button = quev_win9x::Button<AppMessage>(icon_canvas(index, color, disabled))
                      .borders(quev_win9x::Borders{})
                      .padding(button_padding);
    if (disabled) return button;
    return std::move(button).on_release(std::move(*on_release));
}

// Blocks nothing by itself: BlockUser travels in the dialog's message and no message is set for
// cancelling. name only words the question while did picks the account, so both must belong to the
// same user.
AppMessage block_confirm(const std::string& name, const std::string& did) {
    return app::OpenConfirm{fmt::format("Block {}? This can only be undone on Bluesky's website.", name),
                            fmt::format("Block {}?", name), action(act::BlockUser{did}), std::nullopt};
}

// The reason is fixed, as the dialog does not ask for one. A missing author name or cid becomes an
// empty string.
AppMessage report_confirm(const ChatRow& row) {
    const std::string name = row.author_name.value_or("");
    return app::OpenConfirm{
        fmt::format("Flag post by {}? This can only be undone on Bluesky's website.", name),
        fmt::format("Report {}?", name),
        action(act::CreateReport{quev_client::bluesky::ReportReason::Other, row.cid.value_or(""), row.id}),
        std::nullopt};
}

// An etched vertical line.
Element separator() {
    // Each line is an empty space with a border on one side; a dark one beside a light one gives
    // the etched look.
    auto line = [](ui::Color c) -> Element {
        return quev_win9x::Bordered<AppMessage>(ui::Space<AppMessage>(Length::shrink(), Length::shrink()))
            .borders({}, {}, {}, {c})
            .width(Length::shrink())
            .height(Length::fill());
    };
    return ui::Row<AppMessage>()
        .push(line(quev_win9x::color::shadow))
        .push(line(quev_win9x::color::white))
        .padding({2, 2, 1, 2});
}

}  // namespace

// Switching on makes the selected row the reply target, and switching off sends nullopt, which
// clears it. The kind leads the message to the matching window.
quev_core::Message reply_button(const ChatKind& kind, std::optional<RowId> selected, bool on) {
    return to_chat(kind, message::ReplyingTo{on ? selected : std::nullopt});
}

// Returns nothing for a conversation. For feeds and lists it returns the same five elements
// whether or not a row is selected, so the bar keeps its shape and only the buttons' state
// changes.
std::vector<Element> Window::list_actions() const {
    std::vector<Element> out;
    if (kind_.is_chat()) return out;
    const ChatRow* row = log_view_.selected_row(log_);

    // A liked row gets a red icon that unlikes, using the like id held in the row. A row not yet
    // liked gets a black icon that likes. With no row, like stays empty and the button is
    // disabled.
    std::optional<AppMessage> like;
    ui::Color like_color = quev_win9x::color::black;
    if (row && row->liked) {
        like_color = ui::Color::hex(0xFF0000);
        like = action(act::UnLikePost{row->id, *row->liked});
    } else if (row) {
        like = action(act::LikePost{row->id});
    }
    out.push_back(flat_button(icon::FAVORITE, like_color, std::move(like)));

    // The toggle follows replying_to_, which update_chat sets and clears, so the button holds no
    // state of its own.
    const bool replying = replying_to_.has_value();
    auto reply = quev_win9x::ToggleButton<AppMessage>(
                     icon_canvas(icon::REPLY, replying ? ui::Color::hex(0x0000FF) : quev_win9x::color::black, !row))
                     .borders(quev_win9x::Borders{})
                     .padding({2, 4, 5, 3})
                     .is_toggled(replying);
    if (row) {
        // The lambda copies the kind and row id because it runs after this method has returned,
        // when the row pointer may no longer be valid.
        out.emplace_back(std::move(reply).on_toggle(
            [kind = kind_, selected = row->row_id](bool on) { return reply_button(kind, selected, on); }));
    } else {
        out.emplace_back(std::move(reply));
    }

    out.push_back(separator());
    out.push_back(
        flat_button(icon::BLOCK, ui::Color::hex(0xFF0000),
                    row ? std::optional(block_confirm(row->author_name.value_or(""), row->user_id)) : std::nullopt));
    out.push_back(
        flat_button(icon::FLAG, quev_win9x::color::black, row ? std::optional(report_confirm(*row)) : std::nullopt));
    return out;
}

// Disabled until other_party_ is known, which takes a message from someone other than the account.
Element Window::chat_block_button() const {
    return flat_button(icon::BLOCK, ui::Color::hex(0xFF0000),
                       other_party_ ? std::optional(block_confirm(title_, *other_party_)) : std::nullopt);
}

}  // namespace quev_core::chat
