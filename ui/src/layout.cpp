/*
 * Sizes and places nodes: limits travel down through callbacks, laid-out nodes come back, and the
 * parent then moves them into place and derives its own size from them. Padding is taken off the
 * limits before children see them and added back to the returned size, so child positions count
 * from the parent's outer corner. A single child goes through `positioned`; rows and columns go
 * through `flex`, which measures children in up to three passes and places them in index order
 * afterwards.
 */
#include <ui/layout.hpp>

#include <cmath>

namespace ui {

// Shifts the node from where it already is, so `move_to` has to come first and a second call would
// shift it again. Free space goes negative when the node is larger than `space`: a width of 120
// centred in 100 moves left by 10.
Node& Node::align(Alignment horizontal, Alignment vertical, Size space) {
    auto offset = [](Alignment a, float free) {
        switch (a) {
            case Alignment::Center: return free / 2;
            case Alignment::End: return free;
            default: return 0.0f;
        }
    };
    bounds.x += offset(horizontal, space.width - bounds.width);
    bounds.y += offset(vertical, space.height - bounds.height);
    return *this;
}

namespace layout {

Node positioned(const Limits& incoming, Length width, Length height, Padding padding,
                FunctionRef<Node(const Limits&)> layout_content, Alignment align_x, Alignment align_y) {
    const Limits limits = incoming.width(width).height(height);
    Node content = layout_content(limits.shrink(padding));
    // The content was laid out with the full padding taken off; from here on `cut` replaces it,
    // and the offset, the inner size and the outer size must all use that one value to agree.
    const Padding cut = padding.fit(content.size(), limits.max());
    const Size inner = limits.shrink(cut).resolve(width, height, content.size());
    content.move_to({cut.left, cut.top});
    content.align(align_x, align_y, inner);
    std::vector<Node> children;
    children.push_back(std::move(content));
    return Node(inner.expand({cut.horizontal(), cut.vertical()}), std::move(children));
}

Node padded(const Limits& limits, Length width, Length height, Padding padding,
            FunctionRef<Node(const Limits&)> layout_content) {
    return positioned(limits, width, height, padding, layout_content, Alignment::Start, Alignment::Start);
}

namespace {
struct AxisOps {
    Axis axis;
    float main(Size s) const { return axis == Axis::Horizontal ? s.width : s.height; }
    float cross(Size s) const { return axis == Axis::Horizontal ? s.height : s.width; }
    Length main(Sizing s) const { return axis == Axis::Horizontal ? s.width : s.height; }
    Length cross(Sizing s) const { return axis == Axis::Horizontal ? s.height : s.width; }
    Size pack(float main, float cross) const {
        return axis == Axis::Horizontal ? Size{main, cross} : Size{cross, main};
    }
};
}  // namespace

// Each child is laid out exactly once, provided `size_of` gives the same answer for an index in
// every pass.
Node flex(Axis axis, const Limits& incoming, Length width, Length height, Padding padding, float spacing,
          Alignment align, std::size_t count, FunctionRef<Sizing(std::size_t index)> size_of,
          FunctionRef<Node(std::size_t index, const Limits&)> layout_child) {
    const AxisOps ax{axis};
    const Limits limits = incoming.width(width).height(height).shrink(padding);
    const std::size_t n = count;
    // The guard keeps `n - 1` from wrapping around when there are no children.
    const float total_spacing = n > 1 ? spacing * static_cast<float>(n - 1) : 0.0f;
    const float max_cross = ax.cross(limits.max());
    const bool main_compress = axis == Axis::Horizontal ? limits.compress_width() : limits.compress_height();
    const bool cross_compress = axis == Axis::Horizontal ? limits.compress_height() : limits.compress_width();
    // Children inherit the compression of the main axis only: their cross size
    // is handed to them explicitly.
    const bool child_compress_w = axis == Axis::Horizontal && main_compress;
    const bool child_compress_h = axis == Axis::Vertical && main_compress;
    auto child_limits = [&](Size min, Size max) {
        return Limits(min, max).with_compression(child_compress_w, child_compress_h);
    };

    float cross = cross_compress ? 0.0f : max_cross;
    float available = ax.main(limits.max()) - total_spacing;
    std::uint32_t fill_sum = 0;
    bool some_fill_cross = false;
    std::vector<Node> nodes(n);

    // Children that do not fill the main axis (and, when the cross axis
    // shrinks, do not fill it either) take what they need first.
    for (std::size_t i = 0; i < n; ++i) {
        const Sizing sizing = size_of(i);
        const auto main_factor = ax.main(sizing).fill_factor();
        const auto cross_factor = ax.cross(sizing).fill_factor();
        // A compressed main axis has no leftover to share, so fill factors along it are ignored
        // and such children are measured like the rest.
        if ((main_compress || main_factor == 0) && (!cross_compress || cross_factor == 0)) {
            nodes[i] =
                layout_child(i, child_limits(Size::zero(), ax.pack(available, cross_factor == 0 ? max_cross : cross)));
            available -= ax.main(nodes[i].size());
            cross = std::max(cross, ax.cross(nodes[i].size()));
        } else {
            fill_sum += main_factor;
            some_fill_cross = some_fill_cross || cross_factor != 0;
        }
    }
    // Then those filling only the cross axis, as tall (or wide) as the others.
    if (cross_compress && some_fill_cross) {
        for (std::size_t i = 0; i < n; ++i) {
            const Sizing sizing = size_of(i);
            if ((main_compress || ax.main(sizing).fill_factor() == 0) && ax.cross(sizing).fill_factor() != 0) {
                nodes[i] = layout_child(i, child_limits(Size::zero(), ax.pack(available, cross)));
                available -= ax.main(nodes[i].size());
            }
        }
    }
    // Last, the children filling the main axis share what is left.
    const float remaining = std::max(available, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        const Sizing sizing = size_of(i);
        const auto main_factor = ax.main(sizing).fill_factor();
        if (main_compress || main_factor == 0) continue;
        // With 120 left and factors 1 and 2, the shares are 40 and 80.
        float max_main = remaining * static_cast<float>(main_factor) / static_cast<float>(fill_sum);
        // On an unbounded main axis `available` can become infinity minus infinity; `std::max`
        // above lets that NaN through, as comparing it with zero is false.
        if (std::isnan(max_main)) max_main = Size::infinity;
        // A finite share is both minimum and maximum, so the child is held to it; an infinite one
        // cannot serve as a minimum.
        const float min_main = std::isinf(max_main) ? 0.0f : max_main;
        const float child_cross = ax.cross(sizing).fill_factor() == 0 ? max_cross : cross;
        nodes[i] = layout_child(i, child_limits(ax.pack(min_main, 0), ax.pack(max_main, child_cross)));
        cross = std::max(cross, ax.cross(nodes[i].size()));
    }

    const float pad_main = axis == Axis::Horizontal ? padding.left : padding.top;
    const float pad_cross = axis == Axis::Horizontal ? padding.top : padding.left;
    float main = pad_main;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) main += spacing;
        const Size at = ax.pack(main, pad_cross);
        nodes[i].move_to({at.width, at.height});
        // Alignment waits until now because filling children may still have raised `cross`. The
        // zero main extent has no effect, as Start ignores free space.
        if (axis == Axis::Horizontal) {
            nodes[i].align(Alignment::Start, align, {0, cross});
        } else {
            nodes[i].align(align, Alignment::Start, {cross, 0});
        }
        main += ax.main(nodes[i].size());
    }
    // With padding 5, children of 30 and 20 and spacing 10, `main` ends at 65 and the intrinsic
    // length is 60.
    const Size intrinsic = ax.pack(main - pad_main, cross);
    const Size size = limits.resolve(width, height, intrinsic);
    return Node(size.expand({padding.horizontal(), padding.vertical()}), std::move(nodes));
}

}  // namespace layout
}  // namespace ui
