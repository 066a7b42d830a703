/*
 * Draws an optional background and border around a single element and forwards layout, events and
 * operations to it. The box keeps no state of its own: `children` and `diff` maintain one subtree
 * for the content, and the other methods reach it as `tree.children[0]`, so the tree must be built
 * from this widget before they run. Layout likewise yields the node that later calls read as
 * `layout.child(0)`. The setters consume the container and return it, so they chain on a
 * temporary.
 */
#pragma once
// A box around one element: size, padding, alignment of the content, an
// optional clip, and a style (background colour or gradient, text colour,
// border).

#include <ui/widget.hpp>

#include <functional>
#include <optional>

namespace ui {

struct ContainerStyle {
    std::optional<Color> text_color{};
    std::optional<Background> background{};
    Border border{};
    bool snap = false;  // snap the background quad to whole device pixels
};

// Style that only sets a background colour.
inline std::function<ContainerStyle(const Theme&)> background(Background b) {
    // Each call returns a copy of `b`, because the function may be run for many draws; the theme
    // is ignored.
    return [b = std::move(b)](const Theme&) { return ContainerStyle{std::nullopt, b, {}, false}; };
}

// Nesting: `Container<M>(Container<M>(x))` would be a move, not a wrap, so the
// move constructor is private; write `container<M>(container<M>(x))` or wrap
// the inner one in an `Element` first.
template <class Message>
class Container final : public Widget<Message> {
    // `Element` builds its boxed widget by moving from the one given, which needs the private
    // constructor below.
    friend class Element<Message>;
    Container(Container&&) = default;

public:
    explicit Container(Element<Message> content) : content_(std::move(content)) {
        // Read through `content_`, as the parameter has already been moved from. The hint is used
        // rather than `size()` so that a box around a shrinking row with a filling child can
        // follow that child. `width` and `height` replace these values.
        const Sizing hint = content_.widget().size_hint();
        width_ = hint.width.fluid();
        height_ = hint.height.fluid();
    }

    Container width(Length l) && { return std::move(*this).set(&Container::width_, l); }
    Container height(Length l) && { return std::move(*this).set(&Container::height_, l); }
    Container padding(Padding p) && { return std::move(*this).set(&Container::padding_, p); }
    Container padding(float p) && { return std::move(*this).set(&Container::padding_, Padding::all(p)); }
    Container align_x(Alignment a) && { return std::move(*this).set(&Container::align_x_, a); }
    Container align_y(Alignment a) && { return std::move(*this).set(&Container::align_y_, a); }
    Container clip(bool c) && { return std::move(*this).set(&Container::clip_, c); }
    Container id(widget::Id i) && {
        id_ = std::move(i);
        return std::move(*this);
    }
    Container style(std::function<ContainerStyle(const Theme&)> s) && {
        style_ = std::move(s);
        return std::move(*this);
    }

    Sizing size() const override { return {width_, height_}; }

    Node layout(widget::Tree& tree, Renderer& r, const Limits& limits) override {
        return layout::positioned(
            limits, width_, height_, padding_,
            [&](const Limits& l) { return content_.widget().layout(tree.children[0], r, l.loose()); }, align_x_,
            align_y_);
    }
    void reveal(widget::Tree& tree, Renderer& r, Node& node, const Rectangle& visible) override {
        // The area is shifted by the content's offset in the box: for content at (8, 8), a visible
        // corner at (0, 20) becomes (-8, 12).
        widget::reveal_child(content_.widget(), tree.children[0], r, node, 0, visible);
    }

    void draw(const widget::Tree& tree, Renderer& r, const Theme& theme, const Style& inherited, Layout layout,
              mouse::Cursor cursor, const Rectangle& viewport) const override {
        const Rectangle bounds = layout.bounds();
        // A copy, so a text colour set here reaches the content but not the siblings of this box.
        Style style = inherited;
        if (style_) {
            const ContainerStyle s = style_(theme);
            // A visible border alone still needs a quad, filled with transparent. With no
            // background and a border of zero width or zero alpha, nothing is emitted.
            if (s.background || (s.border.width > 0 && s.border.color.a > 0)) {
                r.fill_quad({bounds, s.border, s.snap}, s.background.value_or(Background(Color::transparent())));
            }
            if (s.text_color) style.text_color = *s.text_color;
        }
        if (layout.child_count() == 0) return;
        if (clip_) {
            // The overlap serves as both the layer's area and the content's viewport, so nested
            // clips keep narrowing. A box spanning 0 to 100 in a viewport spanning 50 to 200 shows
            // 50 to 100; with no overlap the content is skipped.
            const Rectangle visible = bounds.intersection(viewport);
            if (visible.width <= 0 || visible.height <= 0) return;
            r.with_layer(visible, [&](Renderer& inner) {
                content_.widget().draw(tree.children[0], inner, theme, style, layout.child(0), cursor, visible);
            });
        } else {
            content_.widget().draw(tree.children[0], r, theme, style, layout.child(0), cursor, viewport);
        }
    }

    std::vector<widget::Tree> children() const override { return widget::only_child(content_); }
    void diff(widget::Tree& tree) const override { widget::diff_only_child(tree, content_); }

    void operate(widget::Tree& tree, Layout layout, Renderer& r, operation::Operation& op) override {
        // The content is visited from a callback, using the operation passed to it, which need not
        // be `op`. A box without an id reports null.
        op.container(id_ ? &*id_ : nullptr, layout.bounds(), [&](operation::Operation& inner) {
            content_.widget().operate(tree.children[0], layout.child(0), r, inner);
        });
    }

    event::Status update(widget::Tree& tree, const Event& event, Layout layout, mouse::Cursor cursor, Renderer& r,
                         Clipboard& clipboard, Shell<Message>& shell, const Rectangle& viewport) override {
        // The content gets this same shell, so its messages and redraw requests need no merging,
        // and its status is returned unchanged.
        return content_.widget().update(tree.children[0], event, layout.child(0), cursor, r, clipboard, shell,
                                        viewport);
    }

    mouse::Interaction mouse_interaction(const widget::Tree& tree, Layout layout, mouse::Cursor cursor,
                                         const Rectangle& viewport, const Renderer& r) const override {
        return content_.widget().mouse_interaction(tree.children[0], layout.child(0), cursor, viewport, r);
    }

private:
    // `T` is deduced from both the field and the value, so the two types must match exactly; this
    // is why the float form of `padding` converts first.
    template <class T>
    Container set(T Container::* field, T value) && {
        this->*field = value;
        return std::move(*this);
    }

    Element<Message> content_;
    std::optional<widget::Id> id_{};
    Length width_;
    Length height_;
    Padding padding_;
    Alignment align_x_ = Alignment::Start;
    Alignment align_y_ = Alignment::Start;
    bool clip_ = false;
    std::function<ContainerStyle(const Theme&)> style_;
};

template <class Message>
Container<Message> container(Element<Message> content) {
    // Returning a temporary constructs the result in place, so the private move constructor is not
    // needed here.
    return Container<Message>(std::move(content));
}

}  // namespace ui
