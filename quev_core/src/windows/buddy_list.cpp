#include <quev_core/windows/buddy_list.hpp>

#include <ui/widgets.hpp>

namespace quev_core::buddy_list {

Window::Window(ui::Theme theme, std::string title, std::string account)
    : theme_(std::move(theme)), title_(std::move(title)), account_(std::move(account)) {}

Task Window::update(AppMessage) { return Task::none(); }

Element Window::view(ui::window::Id) const { return ui::Space<AppMessage>::horizontal(); }

}  // namespace quev_core::buddy_list
