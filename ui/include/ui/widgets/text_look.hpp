/*
 * Gives a text widget chainable setters that return the widget's own type, through a base class
 * that takes that type as its parameter. The settings are private, and the derived widget uses
 * them through the protected helpers. Layout makes a paragraph from them and leaves it in a
 * text::Kept, which drawing then reads, so a widget must be laid out before it shows anything.
 */
#pragma once
// What plain and rich text widgets share: their settings with builders, and
// laying out and drawing one paragraph.

#include <ui/widget.hpp>

#include <optional>

namespace ui::detail {

template <class Self>
class TextLook {
public:
    Self font(Font f) && {
        return std::move(*this).with([&] { font_ = std::move(f); });
    }
    Self size(float s) && {
        return std::move(*this).with([&] { size_ = s; });
    }
    Self line_height(text::LineHeight h) && {
        return std::move(*this).with([&] { line_height_ = h; });
    }
    Self width(Length l) && {
        return std::move(*this).with([&] { width_ = l; });
    }
    Self height(Length l) && {
        return std::move(*this).with([&] { height_ = l; });
    }
    Self align_x(Alignment a) && {
        return std::move(*this).with([&] { align_x_ = a; });
    }
    Self align_y(Alignment a) && {
        return std::move(*this).with([&] { align_y_ = a; });
    }
    Self wrapping(text::Wrapping w) && {
        return std::move(*this).with([&] { wrapping_ = w; });
    }
    Self color(Color c) && {
        return std::move(*this).with([&] { color_ = c; });
    }

protected:
    Sizing sizing() const { return {width_, height_}; }

    // Lays out `paragraph_text` (content or spans set by the caller) within the limits.
    Node layout_paragraph(text::Kept& kept, Renderer& r, const Limits& limits, text::Text paragraph_text) const {
        const Limits narrowed = limits.width(width_).height(height_);
        // The paragraph gets the limits after the widget's own width and height are applied, so it
        // is fitted to the room the widget can really take.
        paragraph_text.bounds = narrowed.max();
        paragraph_text.size = size_;
        paragraph_text.line_height = line_height_;
        paragraph_text.font = font_ ? &*font_ : nullptr;
        paragraph_text.horizontal = align_x_;
        paragraph_text.vertical = align_y_;
        paragraph_text.wrapping = wrapping_;
        // The paragraph's measured size is what a shrinking width or height resolves to.
        return Node(narrowed.resolve(width_, height_, r.paragraph(kept, paragraph_text)->min_bounds()));
    }
    // Where the paragraph's box sits in the widget's bounds.
    Point origin(const Rectangle& bounds, const text::Paragraph& p) const {
        // Uses the same alignments that the paragraph was laid out with.
        return text::anchor(bounds, p.min_bounds(), align_x_, align_y_);
    }
    void draw_paragraph(const text::Kept& kept, Renderer& r, const Style& style, const Rectangle& bounds,
                        const Rectangle& viewport) const {
        // Without a kept paragraph there is nothing to place or fill.
        if (!kept.paragraph) return;
        // A colour set on the widget wins over the text colour handed down in the style.
        r.fill_paragraph(kept.paragraph, origin(bounds, *kept.paragraph), color_.value_or(style.text_color), viewport);
    }

private:
    template <class F>
    Self with(F f) && {
        // Runs at once, before the move, so the setters' lambdas may capture their arguments by
        // reference. The cast below is valid only if Self derives from TextLook<Self>.
        f();
        return std::move(static_cast<Self&>(*this));
    }

    std::optional<Font> font_;
    float size_ = 0;
    text::LineHeight line_height_;
    Length width_ = Length::shrink();
    Length height_ = Length::shrink();
    Alignment align_x_ = Alignment::Start;
    Alignment align_y_ = Alignment::Start;
    text::Wrapping wrapping_ = text::Wrapping::Word;
    std::optional<Color> color_;
};

}  // namespace ui::detail
