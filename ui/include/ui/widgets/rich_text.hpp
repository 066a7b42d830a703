#pragma once
// A paragraph of spans, each with its own font, size, colour and underline;
// spans may carry a link value, and clicking one publishes a message made
// from it.

#include <ui/widget.hpp>

#include <functional>
#include <optional>
#include <vector>

namespace ui {

template <class Link>
struct LinkSpan : text::Span {
    std::optional<Link> link{};
};

template <class Link>
LinkSpan<Link> span(std::string text) {
    LinkSpan<Link> s;
    s.text = std::move(text);
    return s;
}

template <class Message, class Link = Message>
class RichText final : public Widget<Message> {
public:
    using Span = LinkSpan<Link>;

    explicit RichText(std::vector<Span> spans) : spans_(std::move(spans)) {
        plain_.reserve(spans_.size());
        for (const auto& s : spans_) plain_.push_back(s);
    }

    RichText on_link_click(std::function<Message(Link)> f) && {
        on_link_ = std::move(f);
        return std::move(*this);
    }
    RichText font(Font f) && {
        font_ = std::move(f);
        return std::move(*this);
    }
    RichText size(float s) && {
        size_ = s;
        return std::move(*this);
    }
    RichText line_height(text::LineHeight h) && {
        line_height_ = h;
        return std::move(*this);
    }
    RichText width(Length l) && {
        width_ = l;
        return std::move(*this);
    }
    RichText height(Length l) && {
        height_ = l;
        return std::move(*this);
    }
    RichText align_x(Alignment a) && {
        align_x_ = a;
        return std::move(*this);
    }
    RichText align_y(Alignment a) && {
        align_y_ = a;
        return std::move(*this);
    }
    RichText wrapping(text::Wrapping w) && {
        wrapping_ = w;
        return std::move(*this);
    }
    RichText color(Color c) && {
        color_ = c;
        return std::move(*this);
    }

    struct State {
        text::Kept kept;
        std::optional<std::size_t> span_pressed;
    };

    Sizing size() const override { return {width_, height_}; }
    widget::Tag tag() const override { return widget::Tag::of<State>(); }
    widget::State state() const override { return widget::State::make<State>(); }

    Node layout(widget::Tree& tree, Renderer& r, const Limits& limits) override {
        const Limits narrowed = limits.width(width_).height(height_);
        text::Text spec;
        spec.spans = plain_;
        spec.bounds = narrowed.max();
        spec.size = size_;
        spec.line_height = line_height_;
        spec.font = font_ ? &*font_ : nullptr;
        spec.horizontal = align_x_;
        spec.vertical = align_y_;
        spec.wrapping = wrapping_;
        const auto& paragraph = r.paragraph(tree.state.get<State>().kept, spec);
        return Node(narrowed.resolve(width_, height_, paragraph->min_bounds()));
    }

    void draw(const widget::Tree& tree, Renderer& r, const Theme&, const Style& style, Layout layout, mouse::Cursor,
              const Rectangle& viewport) const override {
        const auto& paragraph = tree.state.get<State>().kept.paragraph;
        if (!paragraph) return;
        r.fill_paragraph(paragraph, origin(layout, *paragraph), color_.value_or(style.text_color), viewport);
    }

    event::Status update(widget::Tree& tree, const Event& event, Layout layout, mouse::Cursor cursor, Renderer&,
                         Clipboard&, Shell<Message>& shell, const Rectangle&) override {
        auto& state = tree.state.get<State>();
        if (event::is_left_press(event)) {
            const auto span = link_under(state, layout, cursor);
            if (!span) return event::Status::Ignored;
            state.span_pressed = span;
            return event::Status::Captured;
        }
        if (event::is_left_release(event) && state.span_pressed) {
            const auto pressed = *std::exchange(state.span_pressed, std::nullopt);
            // A link fires when the button comes up on the span it went down on.
            if (link_under(state, layout, cursor) == pressed && on_link_) shell.publish(on_link_(*spans_[pressed].link));
            return event::Status::Captured;
        }
        return event::Status::Ignored;
    }

    mouse::Interaction mouse_interaction(const widget::Tree& tree, Layout layout, mouse::Cursor cursor,
                                         const Rectangle&, const Renderer&) const override {
        return link_under(tree.state.get<State>(), layout, cursor) ? mouse::Interaction::Pointer
                                                                   : mouse::Interaction::None;
    }

private:
    Point origin(Layout layout, const text::Paragraph& p) const {
        return text::anchor(layout.bounds(), p.min_bounds(), align_x_, align_y_);
    }
    std::optional<std::size_t> link_under(const State& state, Layout layout, mouse::Cursor cursor) const {
        const auto position = cursor.position_over(layout.bounds());
        const auto& paragraph = state.kept.paragraph;
        if (!position || !paragraph) return std::nullopt;
        const auto span = paragraph->hit_span(*position - (origin(layout, *paragraph) - Point{}));
        if (!span || *span >= spans_.size() || !spans_[*span].link) return std::nullopt;
        return span;
    }

    std::vector<Span> spans_{};
    std::vector<text::Span> plain_;  // what the text system sees
    std::function<Message(Link)> on_link_;
    std::optional<Font> font_{};
    float size_ = 0;
    text::LineHeight line_height_;
    Length width_ = Length::shrink();
    Length height_ = Length::shrink();
    Alignment align_x_ = Alignment::Start;
    Alignment align_y_ = Alignment::Start;
    text::Wrapping wrapping_ = text::Wrapping::Word;
    std::optional<Color> color_{};
};

}  // namespace ui
