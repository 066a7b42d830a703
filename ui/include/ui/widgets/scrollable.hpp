#pragma once
// A vertically scrolling viewport over one element: the content is laid out
// with unbounded height and clipped to the viewport; the wheel and the
// scroll bar move it; operations snap it by id; every change of the offset
// or of the viewport is reported.

#include <ui/format.hpp>
#include <ui/widget.hpp>
#include <ui/widgets/container.hpp>

#include <functional>
#include <optional>
#include <variant>

namespace ui {

namespace scrollable {

// The scroll bar's geometry. It takes `width` (or `scroller_width`, when
// wider) plus a margin on each side from the right of the viewport; all three
// at zero leave no trace of it.
struct Scrollbar {
    float width = 10;
    float margin = 0;
    float scroller_width = 10;

    float room() const { return std::max(width, scroller_width) + 2 * margin; }
    friend constexpr bool operator==(const Scrollbar&, const Scrollbar&) = default;
};

struct Scroller {
    Color color = Color::transparent();
    Border border{};
};
struct Rail {
    std::optional<Background> background{};
    Border border{};
    Scroller scroller{};
};
struct Style {
    ContainerStyle container{};
    Rail vertical_rail{};
    Rail horizontal_rail{};
    std::optional<Background> gap{};
};

enum class Status : std::uint8_t { Active, Hovered, Dragged };

Style default_style(const Theme& theme, Status status);

// Where a scrollable stands: its viewport and its content, in window
// coordinates, and how far the content is scrolled.
class Viewport {
public:
    Viewport() = default;
    Viewport(float offset_y, Rectangle bounds, Rectangle content_bounds)
        : offset_y_(offset_y), bounds_(bounds), content_bounds_(content_bounds) {}

    operation::AbsoluteOffset absolute_offset() const { return {0, offset_y_}; }
    // 0 at the top, 1 at the bottom; 0 while the content fits.
    operation::RelativeOffset relative_offset() const {
        const float range = content_bounds_.height - bounds_.height;
        return {0, range > 0 ? offset_y_ / range : 0.0f};
    }
    const Rectangle& bounds() const { return bounds_; }
    const Rectangle& content_bounds() const { return content_bounds_; }
    friend bool operator==(const Viewport&, const Viewport&) = default;

private:
    float offset_y_ = 0;
    Rectangle bounds_{};
    Rectangle content_bounds_{};
};

// `Viewport { offset_y: 12, bounds: Rectangle { .. }, content_bounds: Rectangle { .. } }`
std::string debug(const Viewport& viewport);

// An offset kept relative survives changes of the content's height (a
// scrollable snapped to the bottom stays there as rows arrive).
struct Absolute {
    float y = 0;
    friend constexpr bool operator==(Absolute, Absolute) = default;
};
struct Relative {
    float y = 0;
    friend constexpr bool operator==(Relative, Relative) = default;
};
using Offset = std::variant<Absolute, Relative>;

class State final : public operation::Scrollable {
public:
    void snap_to(operation::RelativeOffset offset) override;
    void scroll_to(operation::AbsoluteOffset offset) override;
    void scroll_by(operation::AbsoluteOffset offset, const Rectangle& bounds, const Rectangle& content_bounds) override;

    // The offset in pixels, within the scrollable range.
    float absolute_y(float viewport_height, float content_height) const;
    Offset offset() const { return offset_; }

    Offset offset_ = Absolute{0};
    std::optional<float> scroller_grabbed_at;  // 0..1 down the scroller while dragging it
    std::optional<Viewport> last_notified;
    std::optional<Status> last_status;
};

// The part of a scrollable's node that is not content.
struct Geometry {
    Rectangle bounds;          // the viewport
    Rectangle content_bounds;  // the whole content, unscrolled
    std::optional<Rectangle> rail;
    std::optional<Rectangle> scroller;
};
Geometry geometry(const State& state, Layout layout, const Scrollbar& bar);

// The event handling that does not depend on the message type. `content`
// runs the content's update with the cursor and viewport it is given.
struct Update {
    event::Status status = event::Status::Ignored;
    bool redraw = false;
    std::optional<Viewport> report;
};
Update update(State& state, const Event& event, Layout layout, mouse::Cursor cursor, const Scrollbar& bar, bool reports,
              FunctionRef<event::Status(mouse::Cursor, const Rectangle&)> content);

// Lays out `content` with the viewport's width (less the scroll bar) and no
// height limit.
Node layout(const Limits& limits, Length width, Length height, const Scrollbar& bar,
            FunctionRef<Node(const Limits&)> content);

void draw(const State& state, Renderer& renderer, const Style& style, Layout layout, const Scrollbar& bar,
          const Rectangle& viewport, FunctionRef<void(Renderer&, const ui::Style&, const Rectangle&)> content,
          const ui::Style& inherited);

// The cursor as the content sees it: translated into content coordinates
// while it is over the viewport, unavailable otherwise.
mouse::Cursor content_cursor(const State& state, Layout layout, const Scrollbar& bar, mouse::Cursor cursor);

}  // namespace scrollable

template <class Message>
class Scrollable final : public Widget<Message> {
public:
    using StyleFn = std::function<scrollable::Style(const Theme&, scrollable::Status)>;

    explicit Scrollable(Element<Message> content) : content_(std::move(content)) {
        width_ = content_.widget().size_hint().width.fluid();
    }

    Scrollable id(widget::Id i) && {
        id_ = std::move(i);
        return std::move(*this);
    }
    Scrollable width(Length l) && {
        width_ = l;
        return std::move(*this);
    }
    Scrollable height(Length l) && {
        height_ = l;
        return std::move(*this);
    }
    Scrollable scrollbar(scrollable::Scrollbar bar) && {
        bar_ = bar;
        return std::move(*this);
    }
    Scrollable on_scroll(std::function<Message(scrollable::Viewport)> f) && {
        on_scroll_ = std::move(f);
        return std::move(*this);
    }
    Scrollable style(StyleFn s) && {
        style_ = std::move(s);
        return std::move(*this);
    }

    Sizing size() const override { return {width_, height_}; }

    widget::Tag tag() const override { return widget::Tag::of<scrollable::State>(); }
    widget::State state() const override { return widget::State::make<scrollable::State>(); }
    std::vector<widget::Tree> children() const override { return widget::only_child(content_); }
    void diff(widget::Tree& tree) const override { widget::diff_only_child(tree, content_); }

    Node layout(widget::Tree& tree, Renderer& r, const Limits& limits) override {
        Node node = scrollable::layout(limits, width_, height_, bar_, [&](const Limits& l) {
            return content_.widget().layout(tree.children[0], r, l);
        });
        reveal_content(tree, r, node);
        return node;
    }

    void draw(const widget::Tree& tree, Renderer& r, const Theme& theme, const Style& inherited, Layout layout,
              mouse::Cursor cursor, const Rectangle& viewport) const override {
        const auto& state = tree.state.get<scrollable::State>();
        const auto status = state.last_status.value_or(scrollable::Status::Active);
        const auto style = style_ ? style_(theme, status) : scrollable::default_style(theme, status);
        const auto inner_cursor = scrollable::content_cursor(state, layout, bar_, cursor);
        scrollable::draw(
            state, r, style, layout, bar_, viewport,
            [&](Renderer& inner, const Style& s, const Rectangle& visible) {
                content_.widget().draw(tree.children[0], inner, theme, s, layout.child(0), inner_cursor, visible);
            },
            inherited);
    }

    void operate(widget::Tree& tree, Layout layout, Renderer& r, operation::Operation& op) override {
        auto& state = tree.state.get<scrollable::State>();
        const auto g = scrollable::geometry(state, layout, bar_);
        const float y = state.absolute_y(g.bounds.height, g.content_bounds.height);
        op.scrollable(state, id_ ? &*id_ : nullptr, g.bounds, g.content_bounds, {0, y});
        if (state.absolute_y(g.bounds.height, g.content_bounds.height) != y) reveal_content(tree, r, own_node(layout));
        op.container(id_ ? &*id_ : nullptr, g.bounds, [&](operation::Operation& inner) {
            content_.widget().operate(tree.children[0], layout.child(0), r, inner);
        });
    }

    event::Status update(widget::Tree& tree, const Event& event, Layout layout, mouse::Cursor cursor, Renderer& r,
                         Clipboard& clipboard, Shell<Message>& shell, const Rectangle&) override {
        auto& state = tree.state.get<scrollable::State>();
        const float before = content_offset(state, layout.node());
        const auto out =
            scrollable::update(state, event, layout, cursor, bar_, static_cast<bool>(on_scroll_),
                               [&](mouse::Cursor inner_cursor, const Rectangle& visible) {
                                   return content_.widget().update(tree.children[0], event, layout.child(0),
                                                                   inner_cursor, r, clipboard, shell, visible);
                               });
        if (content_offset(state, layout.node()) != before) reveal_content(tree, r, own_node(layout));
        if (out.redraw) shell.request_redraw();
        if (out.report) shell.publish(on_scroll_(*out.report));
        return out.status;
    }

    mouse::Interaction mouse_interaction(const widget::Tree& tree, Layout layout, mouse::Cursor cursor,
                                         const Rectangle&, const Renderer& r) const override {
        const auto& state = tree.state.get<scrollable::State>();
        const auto g = scrollable::geometry(state, layout, bar_);
        if (state.scroller_grabbed_at) return mouse::Interaction::Idle;
        if (g.rail && cursor.is_over(*g.rail)) return mouse::Interaction::Idle;
        const float y = state.absolute_y(g.bounds.height, g.content_bounds.height);
        return content_.widget().mouse_interaction(tree.children[0], layout.child(0),
                                                   scrollable::content_cursor(state, layout, bar_, cursor),
                                                   g.bounds + Vector{0, y}, r);
    }

private:
    static float content_offset(const scrollable::State& state, const Node& node) {
        if (node.children.empty()) return 0;
        return state.absolute_y(node.bounds.height, node.children[0].bounds.height);
    }
    // Tells the content which part of it shows at the current offset.
    void reveal_content(widget::Tree& tree, Renderer& r, Node& node) {
        if (node.children.empty()) return;
        const float y = content_offset(tree.state.get<scrollable::State>(), node);
        widget::reveal_child(content_.widget(), tree.children[0], r, node, 0,
                             Rectangle{0, y, node.bounds.width, node.bounds.height});
    }
    // The node a layout view shows belongs to the window's interface, which
    // hands it out read-only; a scroll changes what of the content is laid
    // out, not the sizes the view shows.
    static Node& own_node(Layout layout) { return const_cast<Node&>(layout.node()); }

    Element<Message> content_;
    std::optional<widget::Id> id_;
    Length width_;
    Length height_ = Length::shrink();
    scrollable::Scrollbar bar_;
    std::function<Message(scrollable::Viewport)> on_scroll_;
    StyleFn style_;
};

}  // namespace ui

template <>
struct fmt::formatter<ui::scrollable::Viewport> : ui::detail::DebugFormatter<ui::scrollable::Viewport> {};
