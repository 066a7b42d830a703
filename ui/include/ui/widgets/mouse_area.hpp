/*
 * Wraps one element and publishes the messages set on it when mouse or touch events reach its
 * bounds. The content sees an event first; if it is not captured there, the area updates its hover
 * state and then tests for a left press, a release and a right press, in that order. Hover and
 * click history live in the state tree, apart from the messages, which belong to the widget of the
 * current view.
 */
#pragma once
// Turns mouse input over its content into messages: left press (and release),
// double click, right press, cursor entry and exit. A press it publishes is
// captured, so an enclosing mouse area does not see it.

#include <ui/click.hpp>
#include <ui/widget.hpp>
#include <ui/widgets/wrapper.hpp>

#include <optional>

namespace ui {

// The cursor position and bounds are the inputs of the last hover test and is_hovered is its
// result; keeping them lets the next event tell whether the test must run again. The previous
// click is recorded only while a double click message is set.
struct MouseAreaState {
    bool is_hovered = false;
    std::optional<Point> cursor_position;
    Rectangle bounds;
    std::optional<mouse::Click> previous_click;
};

// As with `Container`, nesting goes through `mouse_area` or an `Element`.
template <class Message>
class MouseArea final : public Wrapper<Message> {
    friend class Element<Message>;
    // Being private, this keeps outside code from moving an area, and declaring it also removes
    // the copy constructor. Element is a friend so that it can still take one over.
    MouseArea(MouseArea&&) = default;

public:
    explicit MouseArea(Element<Message> content) : Wrapper<Message>(std::move(content)) {}

    MouseArea on_press(Message m) && { return std::move(*this).set(&MouseArea::on_press_, std::move(m)); }
    MouseArea on_release(Message m) && { return std::move(*this).set(&MouseArea::on_release_, std::move(m)); }
    // Published after the press message when the press is the second of a double click.
    MouseArea on_double_click(Message m) && { return std::move(*this).set(&MouseArea::on_double_click_, std::move(m)); }
    MouseArea on_right_press(Message m) && { return std::move(*this).set(&MouseArea::on_right_press_, std::move(m)); }
    MouseArea on_enter(Message m) && { return std::move(*this).set(&MouseArea::on_enter_, std::move(m)); }
    MouseArea on_exit(Message m) && { return std::move(*this).set(&MouseArea::on_exit_, std::move(m)); }
    MouseArea interaction(mouse::Interaction i) && {
        interaction_ = i;
        return std::move(*this);
    }

    widget::Tag tag() const override { return widget::Tag::of<MouseAreaState>(); }
    widget::State state() const override { return widget::State::make<MouseAreaState>(); }

    event::Status update(widget::Tree& tree, const Event& event, Layout layout, mouse::Cursor cursor, Renderer& r,
                         Clipboard& clipboard, Shell<Message>& shell, const Rectangle& viewport) override {
        // The shell is asked as well as the returned status. Leaving here skips the hover test,
        // but the stored position stays old too, so the next uncaptured event notices the
        // difference and publishes the enter or exit then.
        if (Wrapper<Message>::update(tree, event, layout, cursor, r, clipboard, shell, viewport) ==
                event::Status::Captured ||
            shell.is_event_captured()) {
            return event::Status::Captured;
        }
        auto& state = tree.state.get<MouseAreaState>();
        const Rectangle bounds = layout.bounds();
        // Runs on whatever event arrives, not just cursor moves. Comparing the bounds catches an
        // area that moved under a resting cursor.
        if (state.cursor_position != cursor.position() || state.bounds != bounds) {
            const bool was_hovered = state.is_hovered;
            state.is_hovered = cursor.is_over(bounds);
            state.cursor_position = cursor.position();
            state.bounds = bounds;
            if (state.is_hovered && !was_hovered && on_enter_) shell.publish(*on_enter_);
            if (!state.is_hovered && was_hovered && on_exit_) shell.publish(*on_exit_);
        }
        // Hover has to be settled before this point: once the cursor is outside, the position is
        // empty and the function returns, so an exit tested later would never be published.
        const auto position = cursor.position_over(bounds);
        if (!position) return event::Status::Ignored;

        const bool left_press = event::is_left_press(event) || std::holds_alternative<touch::FingerPressed>(event);
        // With neither message set, a left press falls through uncaptured and stays available to
        // an enclosing area.
        if (left_press && (on_press_ || on_double_click_)) {
            if (on_press_) shell.publish(*on_press_);
            if (on_double_click_) {
                const auto click = mouse::Click::make(*position, mouse::Button::Left, state.previous_click);
                if (click.kind() == mouse::Click::Kind::Double) shell.publish(*on_double_click_);
                // Stored whatever its kind, so the next press is judged against this one. With
                // both messages set, a double click publishes press, press, double click.
                state.previous_click = click;
            }
            return event::Status::Captured;
        }
        // No pressed state is kept, so a release over the area counts even if the press began
        // elsewhere, and a release outside it is not reported.
        if (on_release_ && (event::is_left_release(event) || std::holds_alternative<touch::FingerLifted>(event))) {
            shell.publish(*on_release_);
            return event::Status::Captured;
        }
        if (on_right_press_) {
            if (auto* p = std::get_if<mouse::ButtonPressed>(&event); p && p->button == mouse::Button::Right) {
                shell.publish(*on_right_press_);
                return event::Status::Captured;
            }
        }
        return event::Status::Ignored;
    }

    mouse::Interaction mouse_interaction(const widget::Tree& tree, Layout layout, mouse::Cursor cursor,
                                         const Rectangle& viewport, const Renderer& r) const override {
        const auto inner = Wrapper<Message>::mouse_interaction(tree, layout, cursor, viewport, r);
        // The content's own interaction takes precedence; the area's applies only where the
        // content has none.
        if (inner != mouse::Interaction::None) return inner;
        return cursor.is_over(layout.bounds()) ? interaction_ : mouse::Interaction::None;
    }

private:
    // Shared by the message setters: the member pointer picks the optional to fill, and the whole
    // area is then moved into the result.
    template <class T>
    MouseArea set(std::optional<T> MouseArea::* field, T value) && {
        this->*field = std::move(value);
        return std::move(*this);
    }

    // An empty message means its event is neither published nor captured here.
    std::optional<Message> on_press_;
    std::optional<Message> on_release_;
    std::optional<Message> on_double_click_;
    std::optional<Message> on_right_press_;
    std::optional<Message> on_enter_;
    std::optional<Message> on_exit_;
    mouse::Interaction interaction_ = mouse::Interaction::None;
};

template <class Message>
MouseArea<Message> mouse_area(Element<Message> content) {
    return MouseArea<Message>(std::move(content));
}

}  // namespace ui
