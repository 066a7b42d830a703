#pragma once
// The small modeless dialogs: an alert with "OK", and a question with "OK"
// and "Cancel". Each raises itself above every other window when it opens.

#include <quev_core/windows/window.hpp>

#include <optional>
#include <string>

namespace quev_core {

// What both dialogs are: a title and a text, shown in the window they opened as.
class Dialog : public Window {
public:
    Task on_open(ui::window::Id id) override;
    float scale_factor() const override { return scale_factor_; }
    ui::Theme theme() const override { return theme_; }
    std::string title() const override { return title_; }

    const std::string& text() const { return text_; }

protected:
    Dialog(ui::Theme theme, std::string title, std::string text);

    std::optional<ui::window::Id> id_;
    ui::Theme theme_;
    std::string text_;
    std::string title_;
    float scale_factor_ = 1.0f;
};

namespace alert {

class Window final : public Dialog {
public:
    Window(ui::Theme theme, std::string title, std::string text);

    Task update(AppMessage message) override;
    Element view(ui::window::Id id) const override;
};

}  // namespace alert

// An answer sends the message chosen by whoever asked, then closes the
// dialog; the close box closes it without an answer.
namespace confirm {

class Window final : public Dialog {
public:
    Window(ui::Theme theme, std::string title, std::string text, AppMessage on_confirm,
           std::optional<AppMessage> on_cancel);

    Task update(AppMessage message) override;
    Element view(ui::window::Id id) const override;

private:
    AppMessage on_confirm_;
    std::optional<AppMessage> on_cancel_;
};

}  // namespace confirm

}  // namespace quev_core
