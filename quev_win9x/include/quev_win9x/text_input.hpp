#pragma once
// The classic single-line entry field: the toolkit's text input on white,
// inside a sunken two-line bevel, 23 pixels high, in the small Tahoma face.

#include <quev_win9x/bordered.hpp>

#include <ui/widgets/container.hpp>
#include <ui/widgets/text_input.hpp>

#include <functional>
#include <optional>
#include <string>

namespace quev_win9x {

// White behind the whole field.
ui::ContainerStyle field_background(const ui::Theme& theme);
// Classic colours for the input itself; disabled (also the look before the
// input has recorded a status) is grey on grey.
ui::text_input::Style text_field_style(const ui::Theme& theme, ui::text_input::Status status);
ui::Font field_font();

// A field whose input is found by `id` for focus operations. Every edit
// publishes `on_input` of the whole new text; Enter publishes `on_submit`
// when given; `secure` masks the text.
template <class Message>
ui::Element<Message> text_input(std::string id, std::string placeholder, std::string value,
                                std::function<Message(std::string)> on_input, std::optional<Message> on_submit,
                                bool secure) {
    auto input = ui::TextInput<Message>(std::move(placeholder), std::move(value))
                     .id(ui::widget::Id(std::move(id)))
                     .font(field_font())
                     .size(10)
                     .line_height(ui::text::LineHeight::relative(1.3f))
                     .width(ui::Length::fill())
                     .padding(0)
                     .on_input(std::move(on_input))
                     .secure(secure)
                     .style(text_field_style);
    if (on_submit) input = std::move(input).on_submit(std::move(*on_submit));
    const ui::Length width = input.size().width.fluid();
    const ui::Color shadow = ui::Color::hex(0x808080), dark = ui::Color::black(), light = ui::Color::white(),
                    face = ui::Color::hex(0xC0C0C0);
    auto sunken = Bordered<Message>(std::move(input))
                      .borders({shadow, dark}, {light, face}, {light, face}, {shadow, dark})
                      .padding({4, 4, 5, 4});
    return ui::container<Message>(std::move(sunken))
        .width(width)
        .height(ui::Length::fixed(23))
        .padding(0)
        .style(field_background);
}

}  // namespace quev_win9x
