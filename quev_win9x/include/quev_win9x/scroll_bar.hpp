#pragma once
// The classic scroll controls: arrow buttons that send a message when
// released, and a checkered bar with a bevelled thumb that maps a value in a
// range onto its height.

#include <quev_win9x/detail/framed.hpp>

#include <ui/widget.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <variant>

namespace quev_win9x {

enum class ArrowDirection : std::uint8_t { Up, Right, Down, Left };

namespace scroll_bar {

// The raised face of an arrow button or thumb, without an arrow.
void draw_raised_face(const ui::Rectangle& bounds, ui::Renderer& r);
// An arrow button: the raised face, or a flat face with a grey 1-pixel border
// and the arrow one pixel right and down when pressed. Only up and down
// arrows are drawn.
void draw_button(const ui::Rectangle& bounds, ArrowDirection direction, bool pressed, ui::Renderer& r);

enum class Status : std::uint8_t { Active, Hovered, Dragged, Unknown };

struct Circle {
    float radius = 0;
};
struct Rectangle {
    float width = 0;
    float height = 0;
};
using HandleShape = std::variant<Circle, Rectangle>;

struct Rail {
    ui::Color top{};
    ui::Color bottom{};
    float width = 0;
    ui::Border border{};
};
struct Handle {
    HandleShape shape{};
    ui::Color color{};
    ui::Border border{};
};
struct Style {
    Rail rail{};
    Handle handle{};
};

// A circle of radius r gives 2r x 2r, a rectangle its own size.
ui::Size thumb_size(const HandleShape& shape);

// The classic look: grey rails and a 16 x 40 thumb.
Style scroll_bar_style(const ui::Theme& theme, Status status);

// The checkered track and the thumb for `value` in [start, end].
void draw_bar(const ui::Rectangle& bounds, double value, double start, double end, ui::Size thumb, ui::Renderer& r);

// The value a cursor at `y` points at: the end at or above the top, the start
// at or below the bottom, a multiple of `step` in between.
double locate(double start, double end, double step, const ui::Rectangle& bounds, float y);
// The next multiple of `step` up (at most `end`) or down (at least `start`).
double increment(double value, double step, double end);
double decrement(double value, double step, double start);

}  // namespace scroll_bar

struct ScrollButtonState {
    bool is_pressed = false;
};

// An arrow button: pressing arms it, releasing (anywhere) sends its message.
template <class Message>
class ScrollButton final : public ui::Widget<Message> {
public:
    ScrollButton(std::optional<Message> message, ui::Size size, bool pressed, ArrowDirection direction)
        : message_(std::move(message)), size_(size), pressed_(pressed), direction_(direction) {}

    bool pressed() const { return pressed_; }

    ui::Sizing size() const override { return {ui::Length::shrink(), ui::Length::shrink()}; }
    ui::Node layout(ui::widget::Tree&, ui::Renderer&, const ui::Limits&) override { return ui::Node(size_); }

    ui::widget::Tag tag() const override { return ui::widget::Tag::of<ScrollButtonState>(); }
    ui::widget::State state() const override { return ui::widget::State::make<ScrollButtonState>(); }

    void draw(const ui::widget::Tree&, ui::Renderer& r, const ui::Theme&, const ui::Style&, ui::Layout layout,
              ui::mouse::Cursor, const ui::Rectangle&) const override {
        scroll_bar::draw_button(layout.bounds(), direction_, pressed_, r);
    }

    ui::event::Status update(ui::widget::Tree& tree, const ui::Event& event, ui::Layout layout,
                             ui::mouse::Cursor cursor, ui::Renderer&, ui::Clipboard&, ui::Shell<Message>& shell,
                             const ui::Rectangle&) override {
        bool& is_pressed = tree.state.get<ScrollButtonState>().is_pressed;
        auto status = ui::event::Status::Ignored;
        if (ui::event::is_left_press(event) && cursor.is_over(layout.bounds())) {
            is_pressed = true;
            status = ui::event::Status::Captured;
        } else if (ui::event::is_left_release(event) && is_pressed) {
            is_pressed = false;
            if (message_) shell.publish(*message_);
            status = ui::event::Status::Captured;
        }
        detail::track_look(pressed_, is_pressed, event, shell);
        if (status == ui::event::Status::Captured) shell.capture_event();
        return status;
    }

private:
    std::optional<Message> message_;
    ui::Size size_;
    bool pressed_;
    ArrowDirection direction_;
};

struct ScrollBarState {
    ui::keyboard::Modifiers modifiers{};
    bool is_dragging = false;
};

// A vertical bar for a value in an inclusive range: the end at the top, the
// start at the bottom. Clicking or dragging sets the value under the cursor,
// the wheel and the arrow keys (over the bar) step it, Control- (Command-)
// clicking restores `default_value`. Arithmetic is in double precision.
template <class T, class Message>
class ScrollBar final : public ui::Widget<Message> {
public:
    using StyleFn = std::function<scroll_bar::Style(const ui::Theme&, scroll_bar::Status)>;

    ScrollBar(T start, T end, T value, std::function<Message(T)> on_change)
        : start_(start), end_(end), value_(value), on_change_(std::move(on_change)) {}

    ScrollBar step(T s) && {
        return std::move(*this).with([&] { step_ = s; });
    }
    ScrollBar shift_step(T s) && {
        return std::move(*this).with([&] { shift_step_ = s; });
    }
    ScrollBar default_value(T v) && {
        return std::move(*this).with([&] { default_ = v; });
    }
    ScrollBar on_release(Message m) && {
        return std::move(*this).with([&] { on_release_ = std::move(m); });
    }
    ScrollBar width(float w) && {
        return std::move(*this).with([&] { width_ = w; });
    }
    ScrollBar height(ui::Length h) && {
        return std::move(*this).with([&] { height_ = h; });
    }
    ScrollBar style(StyleFn s) && {
        return std::move(*this).with([&] { class_ = std::move(s); });
    }

    T value() const { return value_; }
    scroll_bar::Status status() const { return status_; }

    ui::Sizing size() const override { return {ui::Length::shrink(), height_}; }
    ui::Node layout(ui::widget::Tree&, ui::Renderer&, const ui::Limits& limits) override {
        const ui::Limits l = limits.width(ui::Length::fixed(width_)).height(height_);
        return ui::Node(l.resolve(ui::Length::fixed(width_), height_, ui::Size::zero()));
    }

    ui::widget::Tag tag() const override { return ui::widget::Tag::of<ScrollBarState>(); }
    ui::widget::State state() const override { return ui::widget::State::make<ScrollBarState>(); }

    void draw(const ui::widget::Tree&, ui::Renderer& r, const ui::Theme& theme, const ui::Style&, ui::Layout layout,
              ui::mouse::Cursor, const ui::Rectangle&) const override {
        const auto style = class_ ? class_(theme, status_) : scroll_bar::scroll_bar_style(theme, status_);
        scroll_bar::draw_bar(layout.bounds(), static_cast<double>(value_), static_cast<double>(start_),
                             static_cast<double>(end_), scroll_bar::thumb_size(style.handle.shape), r);
    }

    ui::event::Status update(ui::widget::Tree& tree, const ui::Event& event, ui::Layout layout,
                             ui::mouse::Cursor cursor, ui::Renderer&, ui::Clipboard&, ui::Shell<Message>& shell,
                             const ui::Rectangle&) override {
        auto& state = tree.state.get<ScrollBarState>();
        const ui::Rectangle bounds = layout.bounds();
        const bool over = cursor.is_over(bounds);
        const double step = static_cast<double>(state.modifiers.shift && shift_step_ ? *shift_step_ : step_);
        const double start = static_cast<double>(start_), end = static_cast<double>(end_);
        auto locate = [&] {
            if (auto p = cursor.position()) change(scroll_bar::locate(start, end, step, bounds, p->y), shell);
        };
        bool captured = false;
        if (auto* m = std::get_if<ui::keyboard::ModifiersChanged>(&event)) {
            state.modifiers = m->modifiers;
        } else if (auto* key = std::get_if<ui::keyboard::KeyPressed>(&event); key && over) {
            if (key->key.is(ui::keyboard::Named::ArrowUp)) change(scroll_bar::increment(current(), step, end), shell);
            if (key->key.is(ui::keyboard::Named::ArrowDown))
                change(scroll_bar::decrement(current(), step, start), shell);
            captured = true;
        } else if ((ui::event::is_left_press(event) || std::holds_alternative<ui::touch::FingerPressed>(event)) &&
                   over) {
            if (state.modifiers.command()) {
                if (default_) change(static_cast<double>(*default_), shell);
            } else {
                state.is_dragging = true;
                locate();
            }
            captured = true;
        } else if ((std::holds_alternative<ui::mouse::CursorMoved>(event) ||
                    std::holds_alternative<ui::touch::FingerMoved>(event)) &&
                   state.is_dragging) {
            locate();
            captured = true;
        } else if ((ui::event::is_left_release(event) || std::holds_alternative<ui::touch::FingerLifted>(event) ||
                    std::holds_alternative<ui::touch::FingerLost>(event)) &&
                   state.is_dragging) {
            if (on_release_) shell.publish(*on_release_);
            state.is_dragging = false;
            captured = true;
        } else if (auto* wheel = std::get_if<ui::mouse::WheelScrolled>(&event); wheel && over) {
            if (wheel->delta.y > 0) change(scroll_bar::increment(current(), step, end), shell);
            if (wheel->delta.y < 0) change(scroll_bar::decrement(current(), step, start), shell);
            captured = true;
        }

        const auto now = state.is_dragging ? scroll_bar::Status::Dragged
                         : over            ? scroll_bar::Status::Hovered
                                           : scroll_bar::Status::Active;
        if (std::holds_alternative<ui::window::RedrawRequested>(event)) {
            status_ = now;
        } else if (status_ != scroll_bar::Status::Unknown && status_ != now) {
            shell.request_redraw();
        }
        if (!captured) return ui::event::Status::Ignored;
        shell.capture_event();
        return ui::event::Status::Captured;
    }

private:
    template <class F>
    ScrollBar with(F f) && {
        f();
        return std::move(*this);
    }
    double current() const { return static_cast<double>(value_); }
    void change(double v, ui::Shell<Message>& shell) {
        if (std::abs(v - current()) <= std::numeric_limits<double>::epsilon()) return;
        value_ = static_cast<T>(v);
        shell.publish(on_change_(value_));
    }

    T start_;
    T end_;
    T value_;
    std::function<Message(T)> on_change_;
    T step_ = 1;
    std::optional<T> shift_step_;
    std::optional<T> default_;
    std::optional<Message> on_release_;
    float width_ = 16;
    ui::Length height_ = ui::Length::fill();
    StyleFn class_;
    scroll_bar::Status status_ = scroll_bar::Status::Unknown;
};

}  // namespace quev_win9x
