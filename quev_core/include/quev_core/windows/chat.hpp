#pragma once
// A chat window: one conversation, feed or list. (Placeholder: the log and
// the view land next.)

#include <quev_core/chat/kind.hpp>
#include <quev_core/shared_buddies.hpp>
#include <quev_core/windows/window.hpp>

#include <string>

namespace quev_core::chat {

class Window final : public quev_core::Window {
public:
    Window(ChatKind kind, std::string account, std::string title, ui::Theme theme, SharedBuddiesCell buddies);

    std::optional<ChatKind> chat_kind() const override { return kind_; }
    float scale_factor() const override { return 1.0f; }
    ui::Theme theme() const override { return theme_; }
    std::string title() const override { return title_; }
    Task update(AppMessage message) override;
    Element view(ui::window::Id id) const override;

private:
    ChatKind kind_;
    std::string account_;
    std::string title_;
    ui::Theme theme_;
    SharedBuddiesCell buddies_;
};

}  // namespace quev_core::chat
