/*
 * Splits the spans it is built from into two vectors that share indices, one for the text system
 * and one for links, so the span number found by a hit test leads straight to its link. The
 * paragraph lives in the widget tree's state: layout passes it on to be laid out, and drawing, hit
 * testing and events then read it, so until a paragraph exists no link can be found. A click is
 * two events, joined by an index held in that same state.
 */
#pragma once
// A paragraph of spans, each with its own font, size, colour and underline;
// spans may carry a link value, and clicking one publishes a message made
// from it.

#include <ui/widgets/text_look.hpp>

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
class RichText final : public Widget<Message>, public detail::TextLook<RichText<Message, Link>> {
    using Look = detail::TextLook<RichText<Message, Link>>;

public:
    using Span = LinkSpan<Link>;

    explicit RichText(std::vector<Span> spans) {
        plain_.reserve(spans.size());
        links_.reserve(spans.size());
        for (auto& s : spans) {
            links_.push_back(std::move(s.link));
            // Only the text::Span base is moved out here. Each span also adds one entry to links_,
            // empty when it has no link, which keeps the two vectors in step.
            plain_.push_back(std::move(static_cast<text::Span&>(s)));
        }
    }

    RichText on_link_click(std::function<Message(Link)> f) && {
        on_link_ = std::move(f);
        return std::move(*this);
    }

    struct State {
        text::Kept kept;
        // Index of the linked span the left button went down on, or empty when no such press is
        // pending.
        std::optional<std::size_t> span_pressed;
    };

    using Look::size;
    Sizing size() const override { return Look::sizing(); }
    widget::Tag tag() const override { return widget::Tag::of<State>(); }
    widget::State state() const override { return widget::State::make<State>(); }

    Node layout(widget::Tree& tree, Renderer& r, const Limits& limits) override {
        text::Text paragraph_text;
        // Copied, not moved, because the widget may be laid out again.
        paragraph_text.spans = plain_;
        return Look::layout_paragraph(tree.state.get<State>().kept, r, limits, paragraph_text);
    }

    void draw(const widget::Tree& tree, Renderer& r, const Theme&, const Style& style, Layout layout, mouse::Cursor,
              const Rectangle& viewport) const override {
        Look::draw_paragraph(tree.state.get<State>().kept, r, style, layout.bounds(), viewport);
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
            // The exchange ends the press before the target is checked, so a release elsewhere
            // also clears it.
            const auto pressed = *std::exchange(state.span_pressed, std::nullopt);
            // A link fires when the button comes up on the span it went down on.
            if (link_under(state, layout, cursor) == pressed && on_link_) shell.publish(on_link_(*links_[pressed]));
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
    std::optional<std::size_t> link_under(const State& state, Layout layout, mouse::Cursor cursor) const {
        const auto position = cursor.position_over(layout.bounds());
        const auto& paragraph = state.kept.paragraph;
        if (!position || !paragraph) return std::nullopt;
        // The hit test wants a point relative to the paragraph: a cursor at x 130 with the origin
        // at x 100 gives 30.
        const Point origin = Look::origin(layout.bounds(), *paragraph);
        const auto span = paragraph->hit_span({position->x - origin.x, position->y - origin.y});
        if (!span || *span >= links_.size() || !links_[*span]) return std::nullopt;
        return span;
    }

    std::vector<text::Span> plain_;  // what the text system sees
    std::vector<std::optional<Link>> links_;
    std::function<Message(Link)> on_link_;
};

}  // namespace ui
