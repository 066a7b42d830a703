#pragma once
// The classic vertical scroll area: the toolkit's scrollable, with its own
// bar hidden, beside a 16-pixel column of an up arrow, a checkered bar and a
// down arrow. It keeps no state: the window owns the position, passes it
// back as `y`, and scrolls the content itself on the column's messages.

#include <quev_win9x/scroll_bar.hpp>

#include <ui/widgets/container.hpp>
#include <ui/widgets/flex.hpp>
#include <ui/widgets/scrollable.hpp>

#include <algorithm>
#include <functional>
#include <optional>

namespace quev_win9x {

// White content on the invisible toolkit bar's grey.
ui::scrollable::Style scrollable_style(const ui::Theme& theme, ui::scrollable::Status status);

// The bar's value for a relative offset: 1 at the top, 0 at the bottom,
// clamped.
inline float bar_value(float y) { return std::min(1.0f, std::max(0.0f, 1.0f - y)); }

template <class Message>
class Scrollable {
public:
    // `on_vertical` gets the bar's new value (1 at the top, 0 at the bottom).
    Scrollable(ui::Element<Message> content, std::function<Message(float)> on_vertical, float y)
        : content_(std::move(content)), on_vertical_(std::move(on_vertical)), y_(y) {}

    Scrollable id(ui::widget::Id i) && {
        return std::move(*this).with([&] { id_ = std::move(i); });
    }
    Scrollable scroll_up(Message m) && {
        return std::move(*this).with([&] { scroll_up_ = std::move(m); });
    }
    Scrollable scroll_down(Message m) && {
        return std::move(*this).with([&] { scroll_down_ = std::move(m); });
    }
    Scrollable width(ui::Length l) && {
        return std::move(*this).with([&] { width_ = l; });
    }
    Scrollable height(ui::Length l) && {
        return std::move(*this).with([&] { height_ = l; });
    }
    Scrollable on_scroll(std::function<Message(ui::scrollable::Viewport)> f) && {
        return std::move(*this).with([&] { on_scroll_ = std::move(f); });
    }

    // The scrolled area and, right of it, the column of classic controls.
    ui::Element<Message> element() && {
        auto area = ui::Scrollable<Message>(std::move(content_))
                        .width(ui::Length::fill())
                        .height(height_)
                        .scrollbar(ui::scrollable::Scrollbar{0, 0, 0})
                        .style(scrollable_style);
        if (id_) area = std::move(area).id(std::move(*id_));
        if (on_scroll_) area = std::move(area).on_scroll(std::move(on_scroll_));

        auto bar = ScrollBar<float, Message>(0.0f, 1.0f, bar_value(y_), std::move(on_vertical_))
                       .step(0.015f)
                       .width(16)
                       .height(ui::Length::fill())
                       .style(scroll_bar::scroll_bar_style);
        auto controls =
            ui::Column<Message>()
                .push(ui::container<Message>(
                    ScrollButton<Message>(std::move(scroll_up_), {16, 16}, false, ArrowDirection::Up)))
                .push(ui::container<Message>(std::move(bar)).width(ui::Length::shrink()).height(ui::Length::fill()))
                .push(ui::container<Message>(
                    ScrollButton<Message>(std::move(scroll_down_), {16, 16}, false, ArrowDirection::Down)));
        return ui::Row<Message>().push(std::move(area)).push(std::move(controls)).width(width_).height(height_);
    }
    operator ui::Element<Message>() && { return std::move(*this).element(); }  // NOLINT: implicit on purpose

private:
    template <class F>
    Scrollable with(F f) && {
        f();
        return std::move(*this);
    }

    std::optional<ui::widget::Id> id_;
    std::optional<Message> scroll_up_;
    std::optional<Message> scroll_down_;
    ui::Length height_ = ui::Length::fill();
    ui::Length width_ = ui::Length::fill();
    ui::Element<Message> content_;
    std::function<Message(float)> on_vertical_;
    float y_;
    std::function<Message(ui::scrollable::Viewport)> on_scroll_;
};

}  // namespace quev_win9x
