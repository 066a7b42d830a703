#pragma once
// A small modeless alert: a title, a text and "OK". It raises itself above
// every other window when it opens.

#include <quev_core/windows/window.hpp>

#include <optional>
#include <string>

namespace quev_core::alert {

class Window final : public quev_core::Window {
public:
    Window(ui::Theme theme, std::string title, std::string text);

    Task on_open(ui::window::Id id) override;
    float scale_factor() const override { return scale_factor_; }
    ui::Theme theme() const override { return theme_; }
    std::string title() const override { return title_; }
    Task update(AppMessage message) override;
    Element view(ui::window::Id id) const override;

    const std::string& text() const { return text_; }

private:
    std::optional<ui::window::Id> id_;
    ui::Theme theme_;
    std::string text_;
    std::string title_;
    float scale_factor_ = 1.0f;
};

}  // namespace quev_core::alert
