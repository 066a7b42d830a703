#pragma once
// A small modeless question with "OK" and "Cancel". An answer sends the
// message chosen by whoever asked, then closes the dialog; the close box
// closes it without an answer. It raises itself above every other window.

#include <quev_core/windows/window.hpp>

#include <optional>
#include <string>

namespace quev_core::confirm {

class Window final : public quev_core::Window {
public:
    Window(ui::Theme theme, std::string title, std::string text, AppMessage on_confirm,
           std::optional<AppMessage> on_cancel);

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
    AppMessage on_confirm_;
    std::optional<AppMessage> on_cancel_;
    float scale_factor_ = 1.0f;
};

}  // namespace quev_core::confirm
