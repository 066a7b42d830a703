#pragma once
// The blue title bar every window draws at the top of its content: the title
// and the close box. Pressing the bar sends the window's drag message,
// pressing the close box its close message; both act on the press.

#include <quev_win9x/colors.hpp>
#include <quev_win9x/container_border.hpp>

#include <ui/widgets/container.hpp>
#include <ui/widgets/flex.hpp>
#include <ui/widgets/mouse_area.hpp>
#include <ui/widgets/text.hpp>

#include <string>

namespace quev_win9x {

namespace detail {
void draw_x_icon(const ui::Rectangle& bounds, ui::Renderer& r);
}

// The close glyph: a two-pixel-thick X on the button face, 13 x 11 whatever
// the limits.
template <class Message>
class XIconWidget final : public ui::Widget<Message> {
public:
    float width = 13;
    float height = 11;

    ui::Sizing size() const override { return {ui::Length::shrink(), ui::Length::shrink()}; }
    ui::Node layout(ui::widget::Tree&, ui::Renderer&, const ui::Limits&) override {
        return ui::Node(ui::Size{width, height});
    }
    void draw(const ui::widget::Tree&, ui::Renderer& r, const ui::Theme&, const ui::Style&, ui::Layout layout,
              ui::mouse::Cursor, const ui::Rectangle&) const override {
        detail::draw_x_icon(layout.bounds(), r);
    }
};

// The bar's background: navy to light blue when focused, greys when not.
std::function<ui::ContainerStyle(const ui::Theme&)> title_gradient(bool focused);

ui::Font title_font();

template <class Message>
ui::Element<Message> title_bar(std::string title, Message drag, Message close, bool focused) {
    using ui::Element;
    using ui::Length;
    auto label = ui::Text<Message>(std::move(title))
                     .font(title_font())
                     .size(9)
                     .line_height(ui::text::LineHeight::relative(1.0f))
                     .color(focused ? color::white : color::face);
    auto title_box =
        ui::container<Message>(std::move(label)).width(Length::fill()).height(Length::shrink()).padding({2, 0, 2, 1});

    // Black outer right and bottom, white top and left, #808080 inside the
    // dark edges, the glyph on the face colour: 16 x 14 in all.
    Element<Message> glyph = ui::container<Message>(XIconWidget<Message>{});
    Element<Message> shade =
        ui::container<Message>(std::move(glyph)).padding({0, 1, 1, 0}).style(container_border(color::shadow));
    Element<Message> light =
        ui::container<Message>(std::move(shade)).padding({1, 0, 0, 1}).style(container_border(color::white));
    Element<Message> dark =
        ui::container<Message>(std::move(light)).padding({0, 1, 1, 0}).style(container_border(color::black));
    Element<Message> close_box = ui::mouse_area<Message>(std::move(dark)).on_press(std::move(close));

    auto row = ui::Row<Message>()
                   .push(std::move(title_box))
                   .push(ui::Row<Message>().push(std::move(close_box)))
                   .align(ui::Alignment::Start);
    Element<Message> bar = ui::container<Message>(std::move(row))
                               .width(Length::fill())
                               .height(Length::shrink())
                               .padding(2)
                               .style(title_gradient(focused));
    return ui::mouse_area<Message>(std::move(bar)).on_press(std::move(drag));
}

}  // namespace quev_win9x
