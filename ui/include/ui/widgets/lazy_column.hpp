#pragma once
// A column of many rows that builds and lays out only the rows in view.
// Each row has a key: an `id` that gives its state an identity (as `Keyed`
// does), and a `revision` that changes whenever what the row shows changes.
// A row is measured once per key and width; afterwards only its height is
// kept. The rows that intersect what a scrollable around the column shows
// (see `Widget::reveal`) are built, laid out, drawn and sent events; the
// others exist only as heights.
//
// Rows are stacked as a `Column` stacks rows that do not fill its height,
// each as wide as the column may be. Meant as a scrollable's content: with
// no height limit nothing is laid out until the scrollable reveals what
// shows.

#include <ui/widget.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ui {

namespace lazy {

struct RowKey {
    std::uint64_t id = 0;
    std::uint64_t revision = 0;
    friend constexpr bool operator==(const RowKey&, const RowKey&) = default;
};

// What a lazy column keeps across views: the measured size of every row,
// by the key it was measured for, and the keys of the rows laid out now
// (the tree's children, in order).
struct State {
    std::vector<RowKey> keys;
    std::vector<Size> sizes;
    float measured_width = -1;
    std::vector<RowKey> shown;
    std::optional<Rectangle> visible;  // relative to the column, as last revealed

    // How many rows have been measured (laid out only for their size), for tests.
    std::size_t measurements = 0;
};

// Carries over the sizes of rows whose key did not change, at `width`;
// the rows left at a negative height need measuring.
void carry_sizes(State& state, std::span<const RowKey> keys, float width);

// The rows [first, last) whose span [tops[i], tops[i] + sizes[i].height)
// meets [top, bottom).
std::pair<std::size_t, std::size_t> rows_between(std::span<const float> tops, std::span<const Size> sizes, float top,
                                                 float bottom);

}  // namespace lazy

template <class Message>
class LazyColumn final : public Widget<Message> {
public:
    using Build = std::function<Element<Message>(const lazy::RowKey&)>;

    // `build` makes the row of a key; it is called during layout only, for
    // rows measured or shown.
    LazyColumn(std::vector<lazy::RowKey> keys, Build build) : keys_(std::move(keys)), build_(std::move(build)) {}

    LazyColumn width(Length l) && {
        width_ = l;
        return std::move(*this);
    }
    LazyColumn height(Length l) && {
        height_ = l;
        return std::move(*this);
    }
    LazyColumn spacing(float s) && {
        spacing_ = s;
        return std::move(*this);
    }
    LazyColumn padding(Padding p) && {
        padding_ = p;
        return std::move(*this);
    }

    Sizing size() const override { return {width_, height_}; }

    widget::Tag tag() const override { return widget::Tag::of<lazy::State>(); }
    widget::State state() const override { return widget::State::make<lazy::State>(); }
    // Rows get their trees when they are laid out.
    std::vector<widget::Tree> children() const override { return {}; }
    void diff(widget::Tree&) const override {}

    Node layout(widget::Tree& tree, Renderer& r, const Limits& incoming) override {
        auto& state = tree.state.get<lazy::State>();
        const Limits limits = incoming.width(width_).height(height_).shrink(padding_);
        const float max_width = limits.max().width;
        row_limits_ = Limits(Size::zero(), {max_width, Size::infinity}).with_compression(false, limits.compress_height());

        lazy::carry_sizes(state, keys_, max_width);
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (state.sizes[i].height >= 0) continue;
            auto element = build_(keys_[i]);
            widget::Tree scratch(element);
            state.sizes[i] = element.widget().layout(scratch, r, row_limits_).size();
            ++state.measurements;
        }

        tops_.resize(keys_.size() + 1);
        float y = padding_.top;
        float widest = 0;
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (i > 0) y += spacing_;
            tops_[i] = y;
            y += state.sizes[i].height;
            widest = std::max(widest, state.sizes[i].width);
        }
        tops_[keys_.size()] = y;
        const Size intrinsic{limits.compress_width() ? widest : max_width, y - padding_.top};
        const Size size = limits.resolve(width_, height_, intrinsic).expand({padding_.horizontal(), padding_.vertical()});

        Node node(size);
        first_ = 0;
        rows_.clear();
        tree.children.swap(kept_);
        tree.children.clear();
        kept_keys_ = std::exchange(state.shown, {});
        if (state.visible) {
            show(tree, r, node, *state.visible);
        } else if (std::isfinite(incoming.max().height)) {
            show(tree, r, node, Rectangle::with_size(size));
        }
        return node;
    }

    void reveal(widget::Tree& tree, Renderer& r, Node& node, const Rectangle& visible) override {
        auto& state = tree.state.get<lazy::State>();
        state.visible = visible;
        kept_.clear();
        for (auto& t : tree.children) kept_.push_back(std::move(t));
        tree.children.clear();
        kept_keys_ = std::exchange(state.shown, {});
        kept_rows_ = std::exchange(rows_, {});
        kept_first_ = first_;
        kept_nodes_ = std::exchange(node.children, {});
        show(tree, r, node, visible);
        kept_rows_.clear();
        kept_nodes_.clear();
    }

    void draw(const widget::Tree& tree, Renderer& r, const Theme& theme, const Style& style, Layout layout,
              mouse::Cursor cursor, const Rectangle& viewport) const override {
        const Rectangle visible = layout.bounds().intersection(viewport);
        if (visible.width <= 0 || visible.height <= 0) return;
        for (std::size_t i = 0; i < shown(tree, layout); ++i) {
            const Layout child = layout.child(i);
            if (!child.bounds().intersects(visible)) continue;
            rows_[i].widget().draw(tree.children[i], r, theme, style, child, cursor, viewport);
        }
    }

    void operate(widget::Tree& tree, Layout layout, Renderer& r, operation::Operation& op) override {
        op.container(nullptr, layout.bounds(), [&](operation::Operation& inner) {
            for (std::size_t i = 0; i < shown(tree, layout); ++i) {
                rows_[i].widget().operate(tree.children[i], layout.child(i), r, inner);
            }
        });
    }

    event::Status update(widget::Tree& tree, const Event& event, Layout layout, mouse::Cursor cursor, Renderer& r,
                         Clipboard& clipboard, Shell<Message>& shell, const Rectangle& viewport) override {
        auto status = event::Status::Ignored;
        for (std::size_t i = 0; i < shown(tree, layout); ++i) {
            status = event::merge(status, rows_[i].widget().update(tree.children[i], event, layout.child(i), cursor, r,
                                                                  clipboard, shell, viewport));
        }
        return status;
    }

    mouse::Interaction mouse_interaction(const widget::Tree& tree, Layout layout, mouse::Cursor cursor,
                                         const Rectangle& viewport, const Renderer& r) const override {
        for (std::size_t i = 0; i < shown(tree, layout); ++i) {
            const auto m = rows_[i].widget().mouse_interaction(tree.children[i], layout.child(i), cursor, viewport, r);
            if (m != mouse::Interaction::None) return m;
        }
        return mouse::Interaction::None;
    }

private:
    std::size_t shown(const widget::Tree& tree, Layout layout) const {
        return std::min({rows_.size(), tree.children.size(), layout.child_count()});
    }

    // Lays out the rows meeting `visible` as the node's children, taking
    // over what `kept_*` hold of them: built rows of this view, trees of any.
    void show(widget::Tree& tree, Renderer& r, Node& node, const Rectangle& visible) {
        auto& state = tree.state.get<lazy::State>();
        const auto [first, last] = lazy::rows_between(tops_, state.sizes, visible.y, visible.bottom());
        first_ = first;
        rows_.clear();
        rows_.reserve(last - first);
        tree.children.reserve(last - first);
        node.children.reserve(last - first);
        std::vector<bool> taken(kept_keys_.size());
        for (std::size_t i = first; i < last; ++i) {
            const lazy::RowKey& key = keys_[i];
            // The same row of this view, already laid out: moved over whole.
            const std::size_t k = i - kept_first_;
            if (i >= kept_first_ && k < kept_rows_.size() && k < kept_.size() && k < kept_nodes_.size() &&
                k < kept_keys_.size() && !taken[k] && kept_keys_[k] == key) {
                taken[k] = true;
                rows_.push_back(std::move(kept_rows_[k]));
                tree.children.push_back(std::move(kept_[k]));
                node.children.push_back(std::move(kept_nodes_[k]));
                state.shown.push_back(key);
                continue;
            }
            rows_.push_back(build_(key));
            auto& widget = rows_.back().widget();
            // A row's state follows its id, wherever the row was.
            std::optional<std::size_t> before;
            for (std::size_t k = 0; k < kept_keys_.size() && k < kept_.size(); ++k) {
                if (!taken[k] && kept_keys_[k].id == key.id) {
                    before = k;
                    break;
                }
            }
            if (before) {
                taken[*before] = true;
                tree.children.push_back(std::move(kept_[*before]));
                tree.children.back().diff(widget);
            } else {
                tree.children.emplace_back(widget);
            }
            node.children.push_back(widget.layout(tree.children.back(), r, row_limits_));
            node.children.back().move_to({padding_.left, tops_[i]});
            state.shown.push_back(key);
        }
        kept_.clear();
        kept_keys_.clear();
    }

    std::vector<lazy::RowKey> keys_;
    Build build_;
    Length width_ = Length::shrink();
    Length height_ = Length::shrink();
    Padding padding_;
    float spacing_ = 0;

    // Of the last layout: where each row starts, the limits rows get, and
    // the rows laid out now (from `first_` on, one per node child).
    std::vector<float> tops_;
    Limits row_limits_;
    std::size_t first_ = 0;
    std::vector<Element<Message>> rows_;

    // What a new set of shown rows may take over.
    std::vector<widget::Tree> kept_;
    std::vector<lazy::RowKey> kept_keys_;
    std::vector<Element<Message>> kept_rows_;
    std::vector<Node> kept_nodes_;
    std::size_t kept_first_ = 0;
};

}  // namespace ui
