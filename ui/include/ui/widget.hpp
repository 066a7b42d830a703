#pragma once
// The widget interface, the widget-state tree that survives view rebuilds,
// the shell through which widgets talk to the runtime, and `Element`, the
// owning handle of a boxed widget.

#include <ui/clipboard.hpp>
#include <ui/event.hpp>
#include <ui/layout.hpp>
#include <ui/length.hpp>
#include <ui/mouse.hpp>
#include <ui/operation.hpp>
#include <ui/renderer.hpp>
#include <ui/theme.hpp>

#include <chrono>
#include <concepts>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace ui {

template <class Message>
class Widget;
template <class Message>
class Element;

namespace widget {

// The type of a widget's state: a tree node keeps its state only while the
// widget at its place asks for the same tag.
class Tag {
public:
    static Tag stateless() { return Tag(typeid(void)); }
    template <class T>
    static Tag of() {
        return Tag(typeid(T));
    }
    friend bool operator==(const Tag&, const Tag&) = default;

private:
    explicit Tag(const std::type_info& t) : type_(t) {}
    std::type_index type_;
};

// Type-erased, move-only widget state.
class State {
public:
    State() = default;
    static State none() { return {}; }
    template <class T, class... Args>
    static State make(Args&&... args) {
        State s;
        s.holder_ = std::make_unique<Holder<T>>(std::forward<Args>(args)...);
        return s;
    }
    bool has_value() const { return holder_ != nullptr; }
    template <class T>
    bool holds() const {
        return holder_ && holder_->type() == typeid(T);
    }
    // The state as a `T`; asking for the wrong type is a broken invariant.
    template <class T>
    T& get() {
        check(typeid(T));
        return static_cast<Holder<T>*>(holder_.get())->value;
    }
    template <class T>
    const T& get() const {
        check(typeid(T));
        return static_cast<const Holder<T>*>(holder_.get())->value;
    }

private:
    struct Base {
        virtual ~Base() = default;
        virtual const std::type_info& type() const = 0;
    };
    template <class T>
    struct Holder final : Base {
        template <class... Args>
        explicit Holder(Args&&... args) : value(std::forward<Args>(args)...) {}
        const std::type_info& type() const override { return typeid(T); }
        T value;
    };
    void check(const std::type_info& wanted) const;
    std::unique_ptr<Base> holder_;
};

struct Tree {
    Tag tag = Tag::stateless();
    State state;
    std::vector<Tree> children;

    Tree() = default;
    static Tree empty() { return {}; }
    template <class Message>
    explicit Tree(const Widget<Message>& widget);
    template <class Message>
    explicit Tree(const Element<Message>& element) : Tree(element.widget()) {}

    // Keeps this node (and its state) when the widget asks for the same tag,
    // letting the widget diff its children; rebuilds it from scratch otherwise.
    template <class Message>
    void diff(const Widget<Message>& widget);
    template <class Message>
    void diff(const Element<Message>& element) {
        diff(element.widget());
    }
    // Children matched by position: common ones diffed, extra ones dropped,
    // missing ones created.
    template <class Message>
    void diff_children(std::span<const Element<Message>> elements);
    template <class Message>
    void diff_children(const std::vector<Element<Message>>& elements) {
        diff_children(std::span<const Element<Message>>(elements));
    }
};

}  // namespace widget

// When the runtime should next redraw a window.
struct RedrawRequest {
    enum class Kind : std::uint8_t { Wait, NextFrame, At };
    Kind kind = Kind::Wait;
    std::chrono::steady_clock::time_point at{};

    // The earlier of two requests.
    RedrawRequest combine(RedrawRequest o) const {
        if (kind == Kind::NextFrame || o.kind == Kind::NextFrame) return {Kind::NextFrame, {}};
        if (kind == Kind::Wait) return o;
        if (o.kind == Kind::Wait) return *this;
        return {Kind::At, std::min(at, o.at)};
    }
};

// What a widget's `update` can do besides capturing the event.
template <class Message>
class Shell {
public:
    explicit Shell(std::vector<Message>& messages) : messages_(&messages) {}

    void publish(Message message) { messages_->push_back(std::move(message)); }
    // Equivalent to returning `event::Status::Captured` from `update`.
    void capture_event() { captured_ = true; }
    bool is_event_captured() const { return captured_; }
    void request_redraw() { redraw_ = redraw_.combine({RedrawRequest::Kind::NextFrame, {}}); }
    void request_redraw(RedrawRequest request) { redraw_ = redraw_.combine(request); }
    RedrawRequest redraw_request() const { return redraw_; }
    // The widget's size may have changed: lay the window out again.
    void invalidate_layout() { layout_invalid_ = true; }
    bool is_layout_invalid() const { return layout_invalid_; }

    // Folds in what an inner shell (of another message type) collected,
    // converting its messages with `f`.
    template <class Inner, class F>
    void merge(Shell<Inner>& inner, std::vector<Inner>& inner_messages, F&& f) {
        for (auto& m : inner_messages) publish(f(std::move(m)));
        inner_messages.clear();
        captured_ = captured_ || inner.is_event_captured();
        redraw_ = redraw_.combine(inner.redraw_request());
        layout_invalid_ = layout_invalid_ || inner.is_layout_invalid();
    }

private:
    std::vector<Message>* messages_;
    bool captured_ = false;
    bool layout_invalid_ = false;
    RedrawRequest redraw_;
};

template <class Message>
class Widget {
public:
    virtual ~Widget() = default;

    virtual Sizing size() const = 0;
    // What the widget would like, for parents that adapt to their children
    // (a shrinking row holding a filling child fills).
    virtual Sizing size_hint() const { return size(); }

    virtual Node layout(widget::Tree& tree, Renderer& renderer, const Limits& limits) = 0;

    // The part `visible` of the widget's node (relative to the node's own
    // top-left corner) is shown now: a scrollable tells its content after
    // laying it out and whenever its offset moves. Widgets that lay out only
    // what shows (`LazyColumn`) lay out what came into view; those with
    // children pass it on. The node's size does not change.
    virtual void reveal(widget::Tree& tree, Renderer& renderer, Node& node, const Rectangle& visible) {
        (void)tree;
        (void)renderer;
        (void)node;
        (void)visible;
    }

    virtual void draw(const widget::Tree& tree, Renderer& renderer, const Theme& theme, const Style& style,
                      Layout layout, mouse::Cursor cursor, const Rectangle& viewport) const = 0;

    virtual widget::Tag tag() const { return widget::Tag::stateless(); }
    virtual widget::State state() const { return widget::State::none(); }
    virtual std::vector<widget::Tree> children() const { return {}; }
    virtual void diff(widget::Tree& tree) const { tree.children.clear(); }

    virtual void operate(widget::Tree& /*tree*/, Layout /*layout*/, Renderer& /*renderer*/,
                         operation::Operation& /*operation*/) {}

    virtual event::Status update(widget::Tree& /*tree*/, const Event& /*event*/, Layout /*layout*/,
                                 mouse::Cursor /*cursor*/, Renderer& /*renderer*/, Clipboard& /*clipboard*/,
                                 Shell<Message>& /*shell*/, const Rectangle& /*viewport*/) {
        return event::Status::Ignored;
    }

    virtual mouse::Interaction mouse_interaction(const widget::Tree& /*tree*/, Layout /*layout*/,
                                                 mouse::Cursor /*cursor*/, const Rectangle& /*viewport*/,
                                                 const Renderer& /*renderer*/) const {
        return mouse::Interaction::None;
    }
};

template <class Message>
class Element {
public:
    explicit Element(std::unique_ptr<Widget<Message>> widget) : widget_(std::move(widget)) {}
    template <class W>
        requires std::derived_from<std::remove_cvref_t<W>, Widget<Message>>
    Element(W&& widget)  // NOLINT: any widget converts to an element
                         // `new` here rather than make_unique: widgets may keep their move
                         // constructor private to this class.
        : widget_(new std::remove_cvref_t<W>(std::forward<W>(widget))) {}

    Widget<Message>& widget() { return *widget_; }
    const Widget<Message>& widget() const { return *widget_; }

    // An element publishing `f(m)` for every message `m` this one publishes.
    template <class F>
    auto map(F f) && -> Element<std::invoke_result_t<F, Message>>;

private:
    std::unique_ptr<Widget<Message>> widget_;
};

namespace widget {
// Passes `visible` (relative to `node`) on to the node's child `index`.
template <class Message>
void reveal_child(Widget<Message>& child, Tree& tree, Renderer& renderer, Node& node, std::size_t index,
                  const Rectangle& visible) {
    if (index >= node.children.size()) return;
    Node& at = node.children[index];
    child.reveal(tree, renderer, at, visible - Vector{at.bounds.x, at.bounds.y});
}

// The children and the diff of a widget around one element.
template <class Message>
std::vector<Tree> only_child(const Element<Message>& child) {
    std::vector<Tree> c;
    c.emplace_back(child);
    return c;
}
template <class Message>
void diff_only_child(Tree& tree, const Element<Message>& child) {
    tree.diff_children(std::span<const Element<Message>>(&child, 1));
}
}  // namespace widget

// ---- Tree members that need the widget ----

template <class Message>
widget::Tree::Tree(const Widget<Message>& widget)
    : tag(widget.tag()), state(widget.state()), children(widget.children()) {}

template <class Message>
void widget::Tree::diff(const Widget<Message>& widget) {
    if (tag == widget.tag()) {
        widget.diff(*this);
    } else {
        *this = Tree(widget);
    }
}

template <class Message>
void widget::Tree::diff_children(std::span<const Element<Message>> elements) {
    if (children.size() > elements.size()) children.resize(elements.size());
    for (std::size_t i = 0; i < children.size(); ++i) children[i].diff(elements[i].widget());
    children.reserve(elements.size());
    for (std::size_t i = children.size(); i < elements.size(); ++i) children.emplace_back(elements[i].widget());
}

// ---- map ----

namespace detail {
template <class From, class To, class F>
class Map final : public Widget<To> {
public:
    Map(Element<From> content, F f) : content_(std::move(content)), f_(std::move(f)) {}

    Sizing size() const override { return content_.widget().size(); }
    Sizing size_hint() const override { return content_.widget().size_hint(); }
    Node layout(widget::Tree& tree, Renderer& r, const Limits& limits) override {
        return content_.widget().layout(tree, r, limits);
    }
    void reveal(widget::Tree& tree, Renderer& r, Node& node, const Rectangle& visible) override {
        content_.widget().reveal(tree, r, node, visible);
    }
    void draw(const widget::Tree& tree, Renderer& r, const Theme& theme, const Style& style, Layout layout,
              mouse::Cursor cursor, const Rectangle& viewport) const override {
        content_.widget().draw(tree, r, theme, style, layout, cursor, viewport);
    }
    widget::Tag tag() const override { return content_.widget().tag(); }
    widget::State state() const override { return content_.widget().state(); }
    std::vector<widget::Tree> children() const override { return content_.widget().children(); }
    void diff(widget::Tree& tree) const override { content_.widget().diff(tree); }
    void operate(widget::Tree& tree, Layout layout, Renderer& r, operation::Operation& op) override {
        content_.widget().operate(tree, layout, r, op);
    }
    event::Status update(widget::Tree& tree, const Event& event, Layout layout, mouse::Cursor cursor, Renderer& r,
                         Clipboard& clipboard, Shell<To>& shell, const Rectangle& viewport) override {
        std::vector<From> inner_messages;
        Shell<From> inner(inner_messages);
        const auto status = content_.widget().update(tree, event, layout, cursor, r, clipboard, inner, viewport);
        shell.merge(inner, inner_messages, f_);
        return status;
    }
    mouse::Interaction mouse_interaction(const widget::Tree& tree, Layout layout, mouse::Cursor cursor,
                                         const Rectangle& viewport, const Renderer& r) const override {
        return content_.widget().mouse_interaction(tree, layout, cursor, viewport, r);
    }

private:
    Element<From> content_;
    F f_;
};
}  // namespace detail

template <class Message>
template <class F>
auto Element<Message>::map(F f) && -> Element<std::invoke_result_t<F, Message>> {
    using To = std::invoke_result_t<F, Message>;
    return Element<To>(std::make_unique<detail::Map<Message, To, F>>(std::move(*this), std::move(f)));
}

}  // namespace ui
