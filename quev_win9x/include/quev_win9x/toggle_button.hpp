#pragma once
// A button that stays pressed while switched on. It does not keep the value
// itself: it sends what `on_toggle` makes of the opposite value and draws the
// value its owner passes back.

#include <quev_win9x/button.hpp>

#include <functional>

namespace quev_win9x {

template <class Message>
class ToggleButton final : public detail::Pushable<Message, ToggleButton<Message>> {
public:
    // Raised, width and height shrink, off, disabled until `on_toggle` is set.
    explicit ToggleButton(ui::Element<Message> content)
        : detail::Pushable<Message, ToggleButton<Message>>(std::move(content)) {}

    ToggleButton on_toggle(std::function<Message(bool)> f) && {
        return std::move(*this).with([&] { on_toggle_ = std::move(f); });
    }
    ToggleButton is_toggled(bool on) && {
        return std::move(*this).with([&] { is_toggled_ = on; });
    }

    ui::event::Status update(ui::widget::Tree& tree, const ui::Event& event, ui::Layout layout,
                             ui::mouse::Cursor cursor, ui::Renderer& r, ui::Clipboard& clipboard,
                             ui::Shell<Message>& shell, const ui::Rectangle& viewport) override {
        const bool over = cursor.is_over(layout.bounds());
        const bool press = ui::event::is_left_press(event) || std::holds_alternative<ui::touch::FingerPressed>(event);
        const bool captured = on_toggle_ && press && over;
        if (captured) shell.publish(on_toggle_(!is_toggled_));
        this->show(status_of(static_cast<bool>(on_toggle_), is_toggled_, over), event, shell);
        return this->update_content_and(captured, tree, event, layout, cursor, r, clipboard, shell, viewport);
    }

private:
    std::function<Message(bool)> on_toggle_;
    bool is_toggled_ = false;
};

}  // namespace quev_win9x
