#include <quev_core/windows/chat.hpp>

#include <ui/widgets.hpp>

namespace quev_core::chat {

Window::Window(ChatKind kind, std::string account, std::string title, ui::Theme theme, SharedBuddiesCell buddies)
    : kind_(std::move(kind)),
      account_(std::move(account)),
      title_(std::move(title)),
      theme_(std::move(theme)),
      buddies_(std::move(buddies)) {}

Task Window::update(AppMessage) { return Task::none(); }

Element Window::view(ui::window::Id) const { return ui::Space<AppMessage>::horizontal(); }

}  // namespace quev_core::chat
