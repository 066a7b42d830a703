/*
 * Hands a string to the shared text look, which lays it out into a paragraph held in the widget
 * tree and later draws that paragraph from there. The widget itself holds just the string and the
 * look's settings, so draw needs the state that layout was given.
 */
#pragma once
// A paragraph of plain text.

#include <ui/widgets/text_look.hpp>

#include <string>

namespace ui {

// What a text widget keeps between frames: its laid-out paragraph.
struct TextState {
    text::Kept kept;
};

template <class Message>
class Text final : public Widget<Message>, public detail::TextLook<Text<Message>> {
    using Look = detail::TextLook<Text<Message>>;

public:
    explicit Text(std::string content) : content_(std::move(content)) {}

    using Look::size;
    Sizing size() const override { return Look::sizing(); }

    widget::Tag tag() const override { return widget::Tag::of<TextState>(); }
    widget::State state() const override { return widget::State::make<TextState>(); }

    Node layout(widget::Tree& tree, Renderer& r, const Limits& limits) override {
        text::Text paragraph_text;
        // A copy, so that content_ is still there for the next layout.
        paragraph_text.content = content_;
        return Look::layout_paragraph(tree.state.get<TextState>().kept, r, limits, paragraph_text);
    }

    void draw(const widget::Tree& tree, Renderer& r, const Theme&, const Style& style, Layout layout, mouse::Cursor,
              const Rectangle& viewport) const override {
        Look::draw_paragraph(tree.state.get<TextState>().kept, r, style, layout.bounds(), viewport);
    }

private:
    std::string content_;
};

}  // namespace ui
