#pragma once
// The Buddy List window. (Placeholder: the model and the view land next.)

#include <quev_core/windows/window.hpp>

#include <string>

namespace quev_core::buddy_list {

class Window final : public quev_core::Window {
public:
    Window(ui::Theme theme, std::string title, std::string account);

    float scale_factor() const override { return 1.0f; }
    ui::Theme theme() const override { return theme_; }
    std::string title() const override { return title_; }
    Task update(AppMessage message) override;
    Element view(ui::window::Id id) const override;

private:
    ui::Theme theme_;
    std::string title_;
    std::string account_;
};

}  // namespace quev_core::buddy_list
