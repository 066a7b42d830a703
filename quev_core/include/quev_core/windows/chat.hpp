#pragma once
// A chat window: one direct-message conversation, feed or list as a log of
// rows, with an editor that sends and, in feeds and lists, an action bar that
// replies, likes, blocks and reports.

#include <quev_core/chat/kind.hpp>
#include <quev_core/chat/log.hpp>
#include <quev_core/chat/row_id.hpp>
#include <quev_core/shared_buddies.hpp>
#include <quev_core/windows/chat/log_view.hpp>
#include <quev_core/windows/window.hpp>

#include <quev_client/bluesky/action.hpp>

#include <ui/widgets/text_editor.hpp>

#include <optional>
#include <string>
#include <vector>

namespace quev_core::chat {

// The link value of the log's text: the action a click sends.
struct Link {
    quev_client::bluesky::Action action;
    bool operator==(const Link&) const = default;
};

class Window final : public FocusTrackingWindow {
public:
    Window(ChatKind kind, std::string account, std::string title, ui::Theme theme, SharedBuddiesCell buddies);

    std::optional<ChatKind> chat_kind() const override { return kind_; }
    Task on_open(ui::window::Id id) override;
    Task on_close() override;
    float scale_factor() const override { return scale_factor_; }
    ui::Theme theme() const override { return theme_; }
    std::string title() const override { return title_; }
    Task update(AppMessage message) override;
    Element view(ui::window::Id id) const override;

    // The action bar's buttons of a feed or list window; none for a conversation.
    std::vector<Element> list_actions() const;

    const Log& log() const { return log_; }
    const LogView& log_view() const { return log_view_; }
    // Why the last action this window sent failed, until the user acts again.
    const std::optional<std::string>& failure() const { return failure_; }
    std::optional<RowId> replying_to() const { return replying_to_; }
    const ui::text_editor::Content& editor() const { return editor_; }
    const std::optional<std::string>& other_party() const { return other_party_; }

private:
    Task update_chat(const Message& message);
    Task update_client(const quev_client::bluesky::Message& result);
    // Files a message or post the log does not know yet (`convert` makes its
    // row); a newer copy of a known post refreshes its row instead.
    template <class Record, class Convert>
    Task file(const Record& record, Convert convert);
    // Whether this window sent `action`: for its conversation, feed or list,
    // or for a row it holds.
    bool sent(const quev_client::bluesky::Action& action) const;
    // The action bar of a conversation window: blocking the other person.
    Element chat_block_button() const;
    // The line under the log: the selected row's counts, and its date.
    Element status_row() const;
    Element editor_block() const;

    std::optional<ui::window::Id> id_;
    ChatKind kind_;
    Log log_;
    LogView log_view_;
    ui::Theme theme_;
    std::string account_;
    std::string title_;
    std::optional<std::string> other_party_;
    std::optional<RowId> replying_to_;
    ui::text_editor::Content editor_;
    std::optional<std::string> failure_;
    float scale_factor_ = 1.0f;
};

}  // namespace quev_core::chat
