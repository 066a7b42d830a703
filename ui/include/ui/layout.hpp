#pragma once
// The layout tree: every widget answers limits with a Node (its size, and its
// children's nodes placed relative to it). `Layout` is a read-only view of a
// node at an absolute position, handed to draw, update and operate.

#include <ui/function_ref.hpp>
#include <ui/geometry.hpp>
#include <ui/length.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace ui {

enum class Alignment : std::uint8_t { Start, Center, End };

struct Node {
    Rectangle bounds;  // position relative to the parent node
    std::vector<Node> children;

    Node() = default;
    explicit Node(Size size) : bounds(Rectangle::with_size(size)) {}
    Node(Size size, std::vector<Node> kids) : bounds(Rectangle::with_size(size)), children(std::move(kids)) {}

    Size size() const { return bounds.size(); }
    Node& move_to(Point p) {
        bounds.x = p.x;
        bounds.y = p.y;
        return *this;
    }
    // Places this node inside a space of `space` (relative to its current
    // position) by the two alignments.
    Node& align(Alignment horizontal, Alignment vertical, Size space);
};

class Layout {
public:
    Layout(const Node& node, Vector offset = {}) : node_(&node), offset_(offset) {}

    Rectangle bounds() const { return node_->bounds + offset_; }
    Point position() const { return bounds().position(); }
    const Node& node() const { return *node_; }
    std::size_t child_count() const { return node_->children.size(); }
    Layout child(std::size_t i) const {
        return Layout(node_->children[i], offset_ + Vector{node_->bounds.x, node_->bounds.y});
    }

    class Iterator {
    public:
        using value_type = Layout;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const Layout* parent, std::size_t i) : parent_(parent), i_(i) {}
        Layout operator*() const { return parent_->child(i_); }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        Iterator operator++(int) {
            auto old = *this;
            ++i_;
            return old;
        }
        bool operator==(const Iterator& o) const { return i_ == o.i_; }

    private:
        const Layout* parent_ = nullptr;
        std::size_t i_ = 0;
    };
    struct Children {
        const Layout* parent;
        Iterator begin() const { return {parent, 0}; }
        Iterator end() const { return {parent, parent->child_count()}; }
    };
    Children children() const { return {this}; }

private:
    const Node* node_;
    Vector offset_;
};

namespace layout {

// The standard layout of a widget with one child and padding:
// 1. the limits are narrowed to `width` and `height`;
// 2. the content is laid out within them shrunk by the padding;
// 3. the padding is cut to what fits between the content and the maximum;
// 4. the node is the narrowed limits, shrunk by the cut padding, resolved
//    around the content and expanded by the cut padding; the content sits at
//    (left, top) of the cut padding.
Node padded(const Limits& limits, Length width, Length height, Padding padding,
            FunctionRef<Node(const Limits&)> layout_content);

// As `padded`, then the content is aligned within the inner size (containers).
Node positioned(const Limits& limits, Length width, Length height, Padding padding,
                FunctionRef<Node(const Limits&)> layout_content, Alignment align_x, Alignment align_y);

enum class Axis : std::uint8_t { Horizontal, Vertical };

// Rows and columns. Children that do not fill the main axis are measured
// first; those that fill it share what is left by their fill factors. When
// the flex shrinks on the cross axis, children that fill the cross axis are
// measured after the others and take the cross size those set.
Node flex(Axis axis, const Limits& limits, Length width, Length height, Padding padding, float spacing, Alignment align,
          std::size_t count, FunctionRef<Sizing(std::size_t index)> size_of,
          FunctionRef<Node(std::size_t index, const Limits&)> layout_child);

}  // namespace layout
}  // namespace ui
