#pragma once
// The dotted focus outline of the classic look around one element, on an
// optional solid background (a selected or hovered row).

#include <quev_win9x/detail/framed.hpp>

#include <optional>

namespace quev_win9x {

// Alternate pixels of the outer ring of `bounds`, top-left lit. The column
// just right of the bounds is lit in the same pattern.
void draw_dots(const ui::Rectangle& bounds, ui::Color color, ui::Renderer& renderer);

template <class Message>
class DottedBorder final : public detail::Framed<Message, DottedBorder<Message>> {
    using Base = detail::Framed<Message, DottedBorder<Message>>;

public:
    // Width and height shrink, padding 0, black dots, no background.
    explicit DottedBorder(ui::Element<Message> content)
        : Base(std::move(content), ui::Length::shrink(), ui::Length::shrink(), ui::Padding{}) {}

    DottedBorder dot_color(ui::Color c) && {
        return std::move(*this).with([&] { dot_color_ = c; });
    }
    DottedBorder background(std::optional<ui::Color> c) && {
        return std::move(*this).with([&] { background_ = c; });
    }

    void draw(const ui::widget::Tree& tree, ui::Renderer& r, const ui::Theme& theme, const ui::Style& style,
              ui::Layout layout, ui::mouse::Cursor cursor, const ui::Rectangle& viewport) const override {
        const ui::Rectangle bounds = layout.bounds();
        this->draw_content(tree, r, theme, style, layout, cursor, viewport);
        // Quads go beneath the text of their layer, so a text content still
        // shows on the fill drawn after it.
        if (background_) r.fill_quad({bounds, {}, true}, *background_);
        draw_dots(bounds, dot_color_, r);
    }

    // The outline shows no cursor of its own and does not ask its content.
    ui::mouse::Interaction mouse_interaction(const ui::widget::Tree&, ui::Layout, ui::mouse::Cursor,
                                             const ui::Rectangle&, const ui::Renderer&) const override {
        return ui::mouse::Interaction::None;
    }

private:
    ui::Color dot_color_ = ui::Color::black();
    std::optional<ui::Color> background_;
};

}  // namespace quev_win9x
