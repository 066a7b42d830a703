#pragma once
// The classic push button: a bevelled frame around one element that sends a
// message when the left mouse button goes down on it, another when it comes
// up again, and looks pressed in between.

#include <quev_win9x/bordered.hpp>
#include <quev_win9x/detail/framed.hpp>

#include <ui/widgets/container.hpp>
#include <ui/widgets/text.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace quev_win9x {

// What a button (or toggle button) looks like at the moment.
enum class Status : std::uint8_t { Active, Hovered, Pressed, Disabled };

// The bevel for a status: a button's own borders while active or disabled
// (nothing is greyed out), raised while hovered, pressed while pressed.
const Borders& bevel_for(Status status, const Borders& own);

// Disabled wins over pressed, pressed over hovered.
Status status_of(bool enabled, bool pressed, bool hovered);

struct ButtonState {
    bool is_pressed = false;  // the left button went down here and has not come up yet
};

namespace detail {

// What push and toggle buttons share: their borders, the bevel their status
// gives them, and a redraw when the status changes. Raised, width and height
// shrink, padding 0.
template <class Message, class Self>
class Pushable : public Framed<Message, Self> {
public:
    Self borders(Borders b) && {
        return std::move(*this).with([&] { borders_ = std::move(b); });
    }

    Status status() const { return status_; }

    void draw(const ui::widget::Tree& tree, ui::Renderer& r, const ui::Theme& theme, const ui::Style& style,
              ui::Layout layout, ui::mouse::Cursor cursor, const ui::Rectangle& viewport) const override {
        bevel_for(status_, borders_).draw_borders(layout.bounds(), r);
        this->draw_content(tree, r, theme, style, layout, cursor, viewport);
    }

protected:
    explicit Pushable(ui::Element<Message> content)
        : Framed<Message, Self>(std::move(content), ui::Length::shrink(), ui::Length::shrink(), ui::Padding{}) {}

    void show(Status now, const ui::Event& event, ui::Shell<Message>& shell) { track_look(status_, now, event, shell); }

private:
    Borders borders_ = raised();
    Status status_ = Status::Active;
};

}  // namespace detail

template <class Message>
class Button final : public detail::Pushable<Message, Button<Message>> {
public:
    // Raised, no messages, width and height shrink, padding 0.
    explicit Button(ui::Element<Message> content) : detail::Pushable<Message, Button<Message>>(std::move(content)) {}

    Button on_press(Message m) && {
        return std::move(*this).with([&] { on_press_ = std::move(m); });
    }
    Button on_release(Message m) && {
        return std::move(*this).with([&] { on_release_ = std::move(m); });
    }

    ui::widget::Tag tag() const override { return ui::widget::Tag::of<ButtonState>(); }
    ui::widget::State state() const override { return ui::widget::State::make<ButtonState>(); }

    ui::event::Status update(ui::widget::Tree& tree, const ui::Event& event, ui::Layout layout,
                             ui::mouse::Cursor cursor, ui::Renderer& r, ui::Clipboard& clipboard,
                             ui::Shell<Message>& shell, const ui::Rectangle& viewport) override {
        bool& is_pressed = tree.state.get<ButtonState>().is_pressed;
        const bool enabled = on_press_ || on_release_;
        const bool over = cursor.is_over(layout.bounds());
        bool captured = false;
        if (enabled) {
            if (ui::event::is_left_press(event) && over) {
                is_pressed = true;
                if (on_press_) shell.publish(*on_press_);
                captured = true;
            } else if (ui::event::is_left_release(event) && is_pressed) {
                // Released anywhere: a press that was dragged off still completes.
                is_pressed = false;
                if (on_release_) shell.publish(*on_release_);
                captured = true;
            }
        }
        this->show(status_of(enabled, is_pressed, over), event, shell);
        return this->update_content_and(captured, tree, event, layout, cursor, r, clipboard, shell, viewport);
    }

private:
    std::optional<Message> on_press_;
    std::optional<Message> on_release_;
};

// The font of button labels.
ui::Font button_font();

// The 72 x 23 text button of the dialogs: the label centred in the classic
// button font, raised, no messages yet.
template <class Message>
Button<Message> text_button(std::string label) {
    auto text = ui::Text<Message>(std::move(label))
                    .font(button_font())
                    .size(11)
                    .line_height(ui::text::LineHeight::relative(1.3f));
    auto centred = ui::container<Message>(std::move(text))
                       .width(ui::Length::fill())
                       .height(ui::Length::fill())
                       .align_x(ui::Alignment::Center)
                       .align_y(ui::Alignment::Center);
    return Button<Message>(std::move(centred)).width(ui::Length::fixed(72)).height(ui::Length::fixed(23));
}

}  // namespace quev_win9x
