/*
 * Gives a drawing program a surface that covers the widget's laid-out rectangle. Layout depends on
 * the two lengths and the limits alone, since there are no child elements and no tree state. Each
 * draw builds a short-lived frame over the renderer and hands it to the program, and the frame
 * adds the corner of the bounds to every position it is given. The program therefore draws in
 * local coordinates, although the bounds and cursor it receives are not shifted.
 */
#pragma once
// A widget that lets a program draw filled rectangles and text into a frame
// the size of its bounds.

#include <ui/widget.hpp>

#include <memory>
#include <string>

namespace ui {
namespace canvas {

struct Text {
    std::string content{};
    Point position{};  // where the alignment anchors the text; top-left by default
    Color color = Color::black();
    float size = 0;  // 0: the default size
    text::LineHeight line_height = text::LineHeight::relative(1.2f);
    std::optional<Font> font{};
    Alignment horizontal = Alignment::Start;
    Alignment vertical = Alignment::Start;
};

// Drawing surface of one canvas: coordinates are relative to its top-left.
class Frame {
public:
    Frame(Renderer& renderer, Rectangle bounds) : renderer_(renderer), bounds_(bounds) {}
    Size size() const { return bounds_.size(); }

    void fill_rectangle(Point top_left, Size size, Color color) {
        // Subtracting the origin turns the corner into an offset: with bounds at (100, 50), a
        // rectangle at (10, 5) is filled at (110, 55). It is not cut to the bounds here.
        renderer_.fill_quad({Rectangle::from(top_left, size) + (bounds_.position() - Point{}), {}, false}, color);
    }
    void fill_text(const Text& t) {
        text::Text paragraph_text;
        // Only a view, as is the font pointer below, so `t` has to stay alive until `paragraph`
        // returns.
        paragraph_text.content = t.content;
        paragraph_text.size = t.size;
        paragraph_text.line_height = t.line_height;
        paragraph_text.font = t.font ? &*t.font : nullptr;
        paragraph_text.horizontal = t.horizontal;
        paragraph_text.wrapping = text::Wrapping::None;
        auto p = renderer_.paragraph(paragraph_text);
        const Size s = p->min_bounds();
        auto shift = [](Alignment a, float extent) {
            return a == Alignment::Center ? extent / 2 : a == Alignment::End ? extent : 0.0f;
        };
        // Vertical alignment takes effect only here, while horizontal alignment also arranges the
        // lines inside the paragraph. A 40 by 20 paragraph centred on (100, 50), with bounds at
        // the origin, starts at (80, 40).
        const Point at{bounds_.x + t.position.x - shift(t.horizontal, s.width),
                       bounds_.y + t.position.y - shift(t.vertical, s.height)};
        renderer_.fill_paragraph(std::move(p), at, t.color, bounds_);
    }

private:
    Renderer& renderer_;
    Rectangle bounds_{};
};

class Program {
public:
    virtual ~Program() = default;
    virtual void draw(Frame& frame, const Theme& theme, const Rectangle& bounds, mouse::Cursor cursor) const = 0;
    virtual mouse::Interaction mouse_interaction(const Rectangle& /*bounds*/, mouse::Cursor /*cursor*/) const {
        return mouse::Interaction::None;
    }
};

}  // namespace canvas

template <class Message>
class Canvas final : public Widget<Message> {
public:
    template <class P>
        requires std::derived_from<P, canvas::Program>
    explicit Canvas(P program) : program_(std::make_shared<P>(std::move(program))) {}

    Canvas width(Length l) && {
        width_ = l;
        return std::move(*this);
    }
    Canvas height(Length l) && {
        height_ = l;
        return std::move(*this);
    }

    Sizing size() const override { return {width_, height_}; }
    Node layout(widget::Tree&, Renderer&, const Limits& limits) override {
        return Node(limits.width(width_).height(height_).resolve(width_, height_, Size::zero()));
    }
    void draw(const widget::Tree&, Renderer& r, const Theme& theme, const Style&, Layout layout, mouse::Cursor cursor,
              const Rectangle&) const override {
        const Rectangle bounds = layout.bounds();
        // Under one unit in either direction the program is not called at all; `mouse_interaction`
        // has no such limit.
        if (bounds.width < 1 || bounds.height < 1) return;
        canvas::Frame frame(r, bounds);
        program_->draw(frame, theme, bounds, cursor);
    }
    mouse::Interaction mouse_interaction(const widget::Tree&, Layout layout, mouse::Cursor cursor, const Rectangle&,
                                         const Renderer&) const override {
        return program_->mouse_interaction(layout.bounds(), cursor);
    }

private:
    // Const and shared: copies of the canvas point to one program, which is reached only through
    // its const methods.
    std::shared_ptr<const canvas::Program> program_;
    Length width_ = Length::fill();
    Length height_ = Length::fill();
};

}  // namespace ui
