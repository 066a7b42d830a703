/*
 * Keeps an ordered list of child elements and passes the widget calls on to them by index. Child i
 * belongs with child i of the state tree and child i of the layout, so the three must stay in the
 * same order. Adding a child widens the flex's own lengths by its size hint; layout then leaves
 * the placement to layout::flex, and drawing, events and cursor queries walk the child layouts it
 * produced. Drawing and revealing skip children outside the visible area, while events reach them
 * all.
 */
#pragma once
// Rows and columns: children side by side along one axis, with spacing,
// padding and cross-axis alignment; filling children share the space the
// others leave, by their fill portions.

#include <ui/widget.hpp>

#include <vector>

namespace ui {

template <class Message, layout::Axis axis>
class Flex final : public Widget<Message> {
public:
    Flex() = default;
    // Children go through add rather than straight into the vector, so their size hints count here
    // as they do with push.
    explicit Flex(std::vector<Element<Message>> children) {
        children_.reserve(children.size());
        for (auto& c : children) add(std::move(c));
    }

    // Works on a temporary and returns it by move, which is what lets calls be chained; a flex
    // held in a variable takes children through add.
    Flex push(Element<Message> child) && {
        add(std::move(child));
        return std::move(*this);
    }
    // A shrinking flex holding a filling child fills on that axis.
    Flex& add(Element<Message> child) & {
        // The hint has to be read before the child is moved into the vector.
        const Sizing hint = child.widget().size_hint();
        width_ = width_.enclose(hint.width);
        height_ = height_.enclose(hint.height);
        children_.push_back(std::move(child));
        return *this;
    }
    // Replaces what the children's hints have built up so far. A child added afterwards is
    // enclosed into this length again, so the order of the calls matters.
    Flex width(Length l) && {
        width_ = l;
        return std::move(*this);
    }
    Flex height(Length l) && {
        height_ = l;
        return std::move(*this);
    }
    Flex spacing(float s) && {
        spacing_ = s;
        return std::move(*this);
    }
    Flex padding(Padding p) && {
        padding_ = p;
        return std::move(*this);
    }
    Flex padding(float p) && { return std::move(*this).padding(Padding::all(p)); }
    Flex align(Alignment a) && {
        align_ = a;
        return std::move(*this);
    }

    Sizing size() const override { return {width_, height_}; }

    Node layout(widget::Tree& tree, Renderer& r, const Limits& limits) override {
        // The first callback reports a child's lengths, the second lays it out under the limits it
        // is given. Neither checks tree.children, so the tree must already hold one entry per
        // child, as children and diff arrange.
        return layout::flex(
            axis, limits, width_, height_, padding_, spacing_, align_, children_.size(),
            [&](std::size_t i) { return children_[i].widget().size(); },
            [&](std::size_t i, const Limits& l) { return children_[i].widget().layout(tree.children[i], r, l); });
    }
    void reveal(widget::Tree& tree, Renderer& r, Node& node, const Rectangle& visible) override {
        for (std::size_t i = 0; i < children_.size() && i < node.children.size(); ++i) {
            // Child bounds are compared as the node stores them, so the visible rectangle must be
            // in the same coordinates.
            if (node.children[i].bounds.intersects(visible)) {
                widget::reveal_child(children_[i].widget(), tree.children[i], r, node, i, visible);
            }
        }
    }

    void draw(const widget::Tree& tree, Renderer& r, const Theme& theme, const Style& style, Layout layout,
              mouse::Cursor cursor, const Rectangle& viewport) const override {
        const Rectangle visible = layout.bounds().intersection(viewport);
        if (visible.width <= 0 || visible.height <= 0) return;
        for (std::size_t i = 0; i < children_.size() && i < layout.child_count(); ++i) {
            const Layout child = layout.child(i);
            // Children outside the viewport are skipped: a long log draws only what shows.
            if (!child.bounds().intersects(visible)) continue;
            // The child gets the viewport as passed in, not the part clipped to this flex.
            children_[i].widget().draw(tree.children[i], r, theme, style, child, cursor, viewport);
        }
    }

    std::vector<widget::Tree> children() const override {
        std::vector<widget::Tree> c;
        c.reserve(children_.size());
        for (const auto& e : children_) c.emplace_back(e);
        return c;
    }
    // Trees are matched to children by position, so reordered children take over each other's
    // state unless something like Keyed gives them an identity.
    void diff(widget::Tree& tree) const override { tree.diff_children(children_); }

    void operate(widget::Tree& tree, Layout layout, Renderer& r, operation::Operation& op) override {
        op.container(nullptr, layout.bounds(), [&](operation::Operation& inner) {
            for (std::size_t i = 0; i < children_.size() && i < layout.child_count(); ++i) {
                children_[i].widget().operate(tree.children[i], layout.child(i), r, inner);
            }
        });
    }

    event::Status update(widget::Tree& tree, const Event& event, Layout layout, mouse::Cursor cursor, Renderer& r,
                         Clipboard& clipboard, Shell<Message>& shell, const Rectangle& viewport) override {
        auto status = event::Status::Ignored;
        for (std::size_t i = 0; i < children_.size() && i < layout.child_count(); ++i) {
            // There is no early exit: later children get the event even after one has captured it,
            // and the results are merged into one status.
            status = event::merge(status, children_[i].widget().update(tree.children[i], event, layout.child(i), cursor,
                                                                       r, clipboard, shell, viewport));
        }
        return status;
    }

    mouse::Interaction mouse_interaction(const widget::Tree& tree, Layout layout, mouse::Cursor cursor,
                                         const Rectangle& viewport, const Renderer& r) const override {
        for (std::size_t i = 0; i < children_.size() && i < layout.child_count(); ++i) {
            const auto m =
                children_[i].widget().mouse_interaction(tree.children[i], layout.child(i), cursor, viewport, r);
            // The first child in order with an interaction decides, so where children overlap the
            // earlier one wins.
            if (m != mouse::Interaction::None) return m;
        }
        return mouse::Interaction::None;
    }

private:
    std::vector<Element<Message>> children_;
    Length width_ = Length::shrink();
    Length height_ = Length::shrink();
    Padding padding_;
    float spacing_ = 0;
    Alignment align_ = Alignment::Start;
};

template <class Message>
using Row = Flex<Message, layout::Axis::Horizontal>;
template <class Message>
using Column = Flex<Message, layout::Axis::Vertical>;

}  // namespace ui
