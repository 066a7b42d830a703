#pragma once
// The Buddy List window: who is around, the conversations, feeds and lists,
// in collapsible groups under one "Online" tab, and the log-out button.

#include <quev_core/buddy_list/list.hpp>
#include <quev_core/windows/window.hpp>

#include <ui/operation.hpp>

#include <string>

namespace quev_core::buddy_list {

class Window final : public FocusTrackingWindow {
public:
    Window(ui::Theme theme, std::string title, std::string account);
    // With another clock for "online" (tests).
    Window(ui::Theme theme, std::string title, std::string account, Now now);

    // Asks the client for labelers, buddies, conversations, feeds and lists.
    Task on_open(ui::window::Id id) override;
    float scale_factor() const override { return scale_factor_; }
    ui::Theme theme() const override { return theme_; }
    std::string title() const override { return title_; }
    Task update(AppMessage message) override;
    Element view(ui::window::Id id) const override;

    const List& list() const { return list_; }
    ui::operation::RelativeOffset offset() const { return offset_; }

private:
    ui::Theme theme_;
    std::string title_;
    List list_;
    ui::operation::RelativeOffset offset_;  // the scroll area's last reported position
    float scale_factor_ = 1.0f;
};

}  // namespace quev_core::buddy_list
