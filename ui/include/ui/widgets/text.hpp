#pragma once
// A paragraph of plain text.

#include <ui/widget.hpp>

#include <optional>
#include <string>

namespace ui {

// What a text widget keeps between frames: its laid-out paragraph.
struct TextState {
    text::Kept kept;
};

template <class Message>
class Text final : public Widget<Message> {
public:
    explicit Text(std::string content) : content_(std::move(content)) {}

    Text font(Font f) && { return std::move(*this).with([&](Text& t) { t.font_ = std::move(f); }); }
    Text size(float s) && { return std::move(*this).with([&](Text& t) { t.size_ = s; }); }
    Text line_height(text::LineHeight h) && { return std::move(*this).with([&](Text& t) { t.line_height_ = h; }); }
    Text width(Length l) && { return std::move(*this).with([&](Text& t) { t.width_ = l; }); }
    Text height(Length l) && { return std::move(*this).with([&](Text& t) { t.height_ = l; }); }
    Text align_x(Alignment a) && { return std::move(*this).with([&](Text& t) { t.align_x_ = a; }); }
    Text align_y(Alignment a) && { return std::move(*this).with([&](Text& t) { t.align_y_ = a; }); }
    Text wrapping(text::Wrapping w) && { return std::move(*this).with([&](Text& t) { t.wrapping_ = w; }); }
    Text color(Color c) && { return std::move(*this).with([&](Text& t) { t.color_ = c; }); }

    Sizing size() const override { return {width_, height_}; }

    widget::Tag tag() const override { return widget::Tag::of<TextState>(); }
    widget::State state() const override { return widget::State::make<TextState>(); }

    Node layout(widget::Tree& tree, Renderer& r, const Limits& limits) override {
        const Limits narrowed = limits.width(width_).height(height_);
        text::Text spec;
        spec.content = content_;
        spec.bounds = narrowed.max();
        spec.size = size_;
        spec.line_height = line_height_;
        spec.font = font_ ? &*font_ : nullptr;
        spec.horizontal = align_x_;
        spec.vertical = align_y_;
        spec.wrapping = wrapping_;
        const auto& paragraph = r.paragraph(tree.state.get<TextState>().kept, spec);
        return Node(narrowed.resolve(width_, height_, paragraph->min_bounds()));
    }

    void draw(const widget::Tree& tree, Renderer& r, const Theme&, const Style& style, Layout layout, mouse::Cursor,
              const Rectangle& viewport) const override {
        const auto& paragraph = tree.state.get<TextState>().kept.paragraph;
        if (!paragraph) return;
        const Point at = text::anchor(layout.bounds(), paragraph->min_bounds(), align_x_, align_y_);
        r.fill_paragraph(paragraph, at, color_.value_or(style.text_color), viewport);
    }

private:
    template <class F>
    Text with(F f) && {
        f(*this);
        return std::move(*this);
    }

    std::string content_;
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

}  // namespace ui
