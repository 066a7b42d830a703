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
//
// The keys come in chunks that copies share (`lazy::Keys`): a list that
// changed in a few rows shares its other chunks with the list before, and a
// column compares chunks by address, keys only in the chunks it has not
// seen. What a frame costs then grows with the rows changed and shown, not
// with the rows in the column.

#include <ui/widget.hpp>
#include <ui/widgets/mouse_area.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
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

// The keys of a column's rows, in chunks that copies share: a copy costs a
// pointer per chunk. Whoever keeps a long list makes a changed one by
// replacing only the chunks it touches.
class Keys {
public:
    using Chunk = std::shared_ptr<const std::vector<RowKey>>;
    // The chunk size of a list made from one vector.
    static constexpr std::size_t chunk_rows = 256;

    Keys() = default;
    // The keys in chunks of `chunk_rows`.
    explicit Keys(std::span<const RowKey> keys);
    // Empty and null chunks are left out.
    explicit Keys(std::vector<Chunk> chunks);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::vector<Chunk>& chunks() const { return chunks_; }
    // Every key in order, whatever the chunks.
    std::vector<RowKey> flat() const;

private:
    std::vector<Chunk> chunks_;
    std::size_t size_ = 0;
};

// What a lazy column keeps across views: the measured size of every row,
// by the chunk of keys it was measured for, and the keys of the rows laid
// out now (the tree's children, in order).
struct State {
    struct Block {
        Keys::Chunk keys;
        std::vector<Size> sizes;  // a negative height: not measured yet
        bool measured = false;    // no size left to measure; `width` and `height` known
        float width = 0;          // the widest row
        float height = 0;         // the rows stacked, from the first one's top to the last one's bottom
        float top = 0;            // of the first row, as last laid out
    };
    std::vector<Block> blocks;  // one per chunk of the keys
    float measured_width = -1;
    float spacing = 0;  // between the rows, as the blocks' heights add it
    std::vector<RowKey> shown;
    std::optional<Rectangle> visible;  // relative to the column, as last revealed
    // Rows that left the laid-out ones while the pointer was over them: they
    // hear that it left with the next event.
    std::vector<std::pair<RowKey, widget::Tree>> leaving;

    // How many rows have been measured (laid out only for their size), for tests.
    std::size_t measurements = 0;
};

// Carries over the sizes of rows whose key did not change, at `width`:
// chunks seen before keep their blocks whole, the others take what sizes
// their keys had. Blocks left with rows at a negative height are not
// `measured`.
void carry_sizes(State& state, const Keys& keys, float width);

// Whether the pointer is over a mouse area somewhere in `tree`.
bool holds_hover(const widget::Tree& tree);

}  // namespace lazy

template <class Message>
class LazyColumn final : public Widget<Message> {
public:
    using Build = std::function<Element<Message>(const lazy::RowKey&)>;

    // `build` makes the row of a key; it is called during layout only, for
    // rows measured or shown.
    LazyColumn(lazy::Keys keys, Build build) : keys_(std::move(keys)), build_(std::move(build)) {}
    LazyColumn(std::span<const lazy::RowKey> keys, Build build) : LazyColumn(lazy::Keys(keys), std::move(build)) {}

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
        row_limits_ =
            Limits(Size::zero(), {max_width, Size::infinity}).with_compression(false, limits.compress_height());

        lazy::carry_sizes(state, keys_, max_width);
        if (state.spacing != spacing_) {
            state.spacing = spacing_;
            for (auto& block : state.blocks) block.measured = false;
        }
        // A block's rows are stacked as a column stacks them; blocks follow
        // one another by their heights, so a frame adds up one height a block.
        float widest = 0;
        float y = padding_.top;
        for (std::size_t b = 0; b < state.blocks.size(); ++b) {
            auto& block = state.blocks[b];
            if (!block.measured) measure(state, block, r);
            widest = std::max(widest, block.width);
            if (b > 0) y += spacing_;
            block.top = y;
            y += block.height;
        }
        const Size intrinsic{limits.compress_width() ? widest : max_width, y - padding_.top};
        const Size size =
            limits.resolve(width_, height_, intrinsic).expand({padding_.horizontal(), padding_.vertical()});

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
        // Rows gone from view while the pointer was over them hear that it
        // left, as they would if they were still laid out.
        auto& leaving = tree.state.get<lazy::State>().leaving;
        for (auto& [key, row_tree] : std::exchange(leaving, {})) {
            auto row = build_(key);
            row_tree.diff(row);
            const Node node = row.widget().layout(row_tree, r, row_limits_);
            row.widget().update(row_tree, Event(mouse::CursorLeft{}), Layout(node), mouse::Cursor::unavailable(), r,
                                clipboard, shell, viewport);
        }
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

    // Measures the rows of `block` not measured yet; its widest row and
    // its height.
    void measure(lazy::State& state, lazy::State::Block& block, Renderer& r) {
        const auto& keys = *block.keys;
        block.width = 0;
        block.height = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (block.sizes[i].height < 0) {
                auto element = build_(keys[i]);
                widget::Tree scratch(element);
                block.sizes[i] = element.widget().layout(scratch, r, row_limits_).size();
                ++state.measurements;
            }
            block.width = std::max(block.width, block.sizes[i].width);
            if (i > 0) block.height += spacing_;
            block.height += block.sizes[i].height;
        }
        block.measured = true;
    }

    // Lays out the rows meeting `visible` as the node's children, taking
    // over what `kept_*` hold of them: built rows of this view, trees of any.
    void show(widget::Tree& tree, Renderer& r, Node& node, const Rectangle& visible) {
        auto& state = tree.state.get<lazy::State>();
        rows_.clear();
        std::vector<bool> taken(kept_keys_.size());
        // The first block ending below the top edge: blocks end lower and
        // lower, as rows do.
        const auto& blocks = state.blocks;
        const auto from = std::ranges::partition_point(
            blocks, [&](const lazy::State::Block& b) { return !(b.top + b.height > visible.y); });
        std::size_t index = 0;
        for (auto b = blocks.begin(); b != from; ++b) index += b->sizes.size();
        first_ = index;
        bool started = false;
        for (auto b = from; b != blocks.end(); ++b) {
            const auto& keys = *b->keys;
            float y = b->top;
            bool done = false;
            for (std::size_t i = 0; i < keys.size(); ++i, ++index) {
                if (i > 0) y += spacing_;
                const float top = y;
                y += b->sizes[i].height;
                if (!started) {
                    // Rows ending at or above the top edge do not show.
                    if (!(y > visible.y)) {
                        first_ = index + 1;
                        continue;
                    }
                    started = true;
                }
                if (top >= visible.bottom()) {
                    done = true;
                    break;
                }
                show_row(tree, r, node, index, keys[i], top, taken);
            }
            if (done) break;
        }
        // What no shown row took over is gone; a row the pointer was over
        // keeps its tree until it hears that the pointer left.
        for (std::size_t k = 0; k < kept_keys_.size() && k < kept_.size(); ++k) {
            if (!taken[k] && lazy::holds_hover(kept_[k]))
                state.leaving.emplace_back(kept_keys_[k], std::move(kept_[k]));
        }
        kept_.clear();
        kept_keys_.clear();
    }

    void show_row(widget::Tree& tree, Renderer& r, Node& node, std::size_t i, const lazy::RowKey& key, float top,
                  std::vector<bool>& taken) {
        auto& state = tree.state.get<lazy::State>();
        // The same row of this view, already laid out: moved over whole.
        const std::size_t k = i - kept_first_;
        if (i >= kept_first_ && k < kept_rows_.size() && k < kept_.size() && k < kept_nodes_.size() &&
            k < kept_keys_.size() && !taken[k] && kept_keys_[k] == key) {
            taken[k] = true;
            rows_.push_back(std::move(kept_rows_[k]));
            tree.children.push_back(std::move(kept_[k]));
            node.children.push_back(std::move(kept_nodes_[k]));
            state.shown.push_back(key);
            return;
        }
        rows_.push_back(build_(key));
        auto& widget = rows_.back().widget();
        // A row's state follows its id, wherever the row was.
        std::optional<std::size_t> before;
        for (std::size_t j = 0; j < kept_keys_.size() && j < kept_.size(); ++j) {
            if (!taken[j] && kept_keys_[j].id == key.id) {
                before = j;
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
        node.children.back().move_to({padding_.left, top});
        state.shown.push_back(key);
    }

    lazy::Keys keys_;
    Build build_;
    Length width_ = Length::shrink();
    Length height_ = Length::shrink();
    Padding padding_;
    float spacing_ = 0;

    // Of the last layout: the limits rows get, and the rows laid out now
    // (from `first_` on, one per node child).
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
