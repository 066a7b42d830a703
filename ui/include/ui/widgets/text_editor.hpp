#pragma once
// A multi-line text editor. The application owns the `Content` (text, caret,
// selection, scroll) and changes it only by `perform`ing the actions the
// widget publishes; key presses become actions through a key binding the
// application may replace, one key at a time.

#include <ui/click.hpp>
#include <ui/time.hpp>
#include <ui/widget.hpp>
#include <ui/widgets/text_field.hpp>

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ui {

namespace text_editor {

enum class Motion : std::uint8_t {
    Left,
    Right,
    Up,
    Down,
    WordLeft,
    WordRight,
    Home,
    End,
    PageUp,
    PageDown,
    DocumentStart,
    DocumentEnd,
};

namespace edit {
struct Insert {
    char32_t character = 0;
    friend bool operator==(Insert, Insert) = default;
};
struct Paste {
    std::shared_ptr<const std::string> text;
    friend bool operator==(const Paste& a, const Paste& b) {
        return a.text == b.text || (a.text && b.text && *a.text == *b.text);
    }
};
struct Enter {
    friend bool operator==(Enter, Enter) = default;
};
struct Backspace {
    friend bool operator==(Backspace, Backspace) = default;
};
struct Delete {
    friend bool operator==(Delete, Delete) = default;
};
}  // namespace edit
using Edit = std::variant<edit::Insert, edit::Paste, edit::Enter, edit::Backspace, edit::Delete>;

inline edit::Paste paste(std::string text) { return {std::make_shared<const std::string>(std::move(text))}; }

namespace action {
struct Move {
    Motion motion = Motion::Left;
    friend bool operator==(Move, Move) = default;
};
struct Select {
    Motion motion = Motion::Left;
    friend bool operator==(Select, Select) = default;
};
struct SelectWord {
    friend bool operator==(SelectWord, SelectWord) = default;
};
struct SelectLine {
    friend bool operator==(SelectLine, SelectLine) = default;
};
struct SelectAll {
    friend bool operator==(SelectAll, SelectAll) = default;
};
struct Edit {
    text_editor::Edit edit;
    friend bool operator==(const Edit&, const Edit&) = default;
};
// Points are relative to the top-left of the text area.
struct Click {
    Point position{};
    friend bool operator==(Click, Click) = default;
};
struct Drag {
    Point position{};
    friend bool operator==(Drag, Drag) = default;
};
struct Scroll {
    int lines = 0;
    friend bool operator==(Scroll, Scroll) = default;
};
}  // namespace action
using Action = std::variant<action::Move, action::Select, action::SelectWord, action::SelectLine, action::SelectAll,
                            action::Edit, action::Click, action::Drag, action::Scroll>;

// Whether the action changes the text.
inline bool is_edit(const Action& a) { return std::holds_alternative<action::Edit>(a); }

// The debug form, in the derived style: `Edit(Insert('a'))`, `Move(Left)`.
std::string debug(const Action& action);

// A place in the text: the line, and the byte offset into it.
struct Position {
    std::size_t line = 0;
    std::size_t column = 0;
    friend constexpr bool operator==(Position, Position) = default;
};

// How the text is laid out: what the widget showing it last asked for.
struct Metrics {
    float width = Size::infinity;  // of the text area
    float height = 0;              // of the text area
    float size = 0;                // 0: the default size
    text::LineHeight line_height;
    std::optional<Font> font;
    text::Wrapping wrapping = text::Wrapping::Word;
    friend bool operator==(const Metrics&, const Metrics&) = default;
};

class Content {
public:
    Content();
    explicit Content(std::string_view text);
    ~Content();
    Content(Content&&) noexcept;
    Content& operator=(Content&&) noexcept;
    Content(const Content& other);
    Content& operator=(const Content& other);

    void perform(const Action& action);

    // The whole text, lines joined by '\n'.
    std::string text() const;
    bool is_empty() const;
    std::size_t line_count() const;
    std::optional<std::string> line(std::size_t index) const;
    std::optional<std::string> selection() const;
    Position cursor_position() const;

    // ---- for the widget ----
    struct Impl;
    // Lays out what changed since the last call (a paragraph per line, kept
    // until the line changes), with these metrics.
    void layout(const Metrics& metrics) const;
    float content_height() const;
    float scroll_offset() const;
    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

using text_field::default_style;
using text_field::Focus;
using text_field::Status;
using text_field::Style;

// A key press as a key binding sees it.
struct KeyPress {
    keyboard::Key key;
    keyboard::Key modified_key;
    keyboard::Modifiers modifiers;
    std::optional<std::string> text;
    Status status = Status::Active;
};

template <class Message>
struct Binding;

namespace binding {
struct Copy {};
struct Cut {};
struct Paste {};
struct Move {
    Motion motion = Motion::Left;
};
struct Select {
    Motion motion = Motion::Left;
};
struct SelectWord {};
struct SelectLine {};
struct SelectAll {};
struct Insert {
    char32_t character = 0;
};
struct Enter {};
struct Backspace {};
struct Delete {};
template <class Message>
struct Sequence {
    std::vector<Binding<Message>> bindings;
};
struct Unfocus {};
template <class Message>
struct Custom {
    Message message;
};

// What the default binding gives, before any message is involved.
using Default = std::variant<Copy, Cut, Paste, Move, Select, SelectWord, SelectLine, SelectAll, Insert, Enter,
                             Backspace, Delete, Unfocus>;
// The bindings of a focused editor: Enter (with or without Shift) breaks the
// line, Backspace and Delete erase, Escape unfocuses, the command modifier
// with C, X, V and A copies, cuts, pastes and selects all, typed text is
// inserted, and arrows, Home, End and the page keys move (by words or to the
// ends of the document with the command modifier; selecting with Shift).
std::optional<std::vector<Default>> default_binding(const KeyPress& key);
}  // namespace binding

template <class Message>
struct Binding {
    using Value = std::variant<binding::Copy, binding::Cut, binding::Paste, binding::Move, binding::Select,
                               binding::SelectWord, binding::SelectLine, binding::SelectAll, binding::Insert,
                               binding::Enter, binding::Backspace, binding::Delete, binding::Sequence<Message>,
                               binding::Unfocus, binding::Custom<Message>>;
    Value value;

    template <class T>
        requires std::is_constructible_v<Value, T&&>
    Binding(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit on purpose

    // The toolkit's default binding for a key press.
    static std::optional<Binding> from_key_press(const KeyPress& key) {
        auto defaults = binding::default_binding(key);
        if (!defaults) return std::nullopt;
        std::vector<Binding> out;
        for (auto& d : *defaults) out.push_back(std::visit([](auto b) { return Binding(b); }, d));
        if (out.size() == 1) return std::move(out.front());
        return Binding(binding::Sequence<Message>{std::move(out)});
    }
};

class State final : public operation::Focusable {
public:
    bool is_focused() const override { return focused.has_value(); }
    void focus() override;
    void unfocus() override;

    std::optional<Focus> focused;
    bool dragging = false;
    std::optional<mouse::Click> last_click;
    keyboard::Modifiers modifiers;
    std::optional<Status> last_status;
};

struct Params {
    std::string_view placeholder;
    bool enabled = false;
    Metrics metrics;  // width and height are filled in by layout
    Padding padding;
    Length width = Length::fill();
    Length height = Length::shrink();
};

Node layout(const Content& content, const Limits& limits, const Params& params);

struct Update {
    event::Status status = event::Status::Ignored;
    std::vector<Action> actions;
    std::optional<KeyPress> key;  // to run through the key binding
    RedrawRequest redraw;
};
Update update(State& state, const Content& content, const Event& event, Layout layout, mouse::Cursor cursor,
              const Params& params);

void draw(const State& state, const Content& content, Renderer& renderer, const Style& style, Layout layout,
          const Rectangle& viewport, const Params& params);

}  // namespace text_editor

template <class Message>
class TextEditor final : public Widget<Message> {
public:
    using KeyBinding = std::function<std::optional<text_editor::Binding<Message>>(const text_editor::KeyPress&)>;
    using StyleFn = std::function<text_editor::Style(const Theme&, text_editor::Status)>;

    explicit TextEditor(const text_editor::Content& content) : content_(&content) {}

    TextEditor id(widget::Id i) && { return std::move(*this).with([&](TextEditor& e) { e.id_ = std::move(i); }); }
    TextEditor placeholder(std::string p) && {
        return std::move(*this).with([&](TextEditor& e) { e.placeholder_ = std::move(p); });
    }
    // Without it the editor is disabled.
    TextEditor on_action(std::function<Message(text_editor::Action)> f) && {
        return std::move(*this).with([&](TextEditor& e) { e.on_action_ = std::move(f); });
    }
    TextEditor key_binding(KeyBinding f) && {
        return std::move(*this).with([&](TextEditor& e) { e.key_binding_ = std::move(f); });
    }
    TextEditor font(Font f) && { return std::move(*this).with([&](TextEditor& e) { e.params_.metrics.font = std::move(f); }); }
    TextEditor size(float s) && { return std::move(*this).with([&](TextEditor& e) { e.params_.metrics.size = s; }); }
    TextEditor line_height(text::LineHeight h) && {
        return std::move(*this).with([&](TextEditor& e) { e.params_.metrics.line_height = h; });
    }
    TextEditor wrapping(text::Wrapping w) && {
        return std::move(*this).with([&](TextEditor& e) { e.params_.metrics.wrapping = w; });
    }
    TextEditor padding(Padding p) && { return std::move(*this).with([&](TextEditor& e) { e.params_.padding = p; }); }
    TextEditor padding(float p) && { return std::move(*this).padding(Padding::all(p)); }
    TextEditor width(Length l) && { return std::move(*this).with([&](TextEditor& e) { e.params_.width = l; }); }
    TextEditor height(Length l) && { return std::move(*this).with([&](TextEditor& e) { e.params_.height = l; }); }
    TextEditor style(StyleFn s) && { return std::move(*this).with([&](TextEditor& e) { e.style_ = std::move(s); }); }

    Sizing size() const override { return {params_.width, params_.height}; }
    widget::Tag tag() const override { return widget::Tag::of<text_editor::State>(); }
    widget::State state() const override { return widget::State::make<text_editor::State>(); }

    Node layout(widget::Tree&, Renderer&, const Limits& limits) override {
        return text_editor::layout(*content_, limits, params());
    }

    void draw(const widget::Tree& tree, Renderer& r, const Theme& theme, const Style&, Layout layout, mouse::Cursor,
              const Rectangle& viewport) const override {
        const auto& state = tree.state.get<text_editor::State>();
        const auto status = state.last_status.value_or(text_editor::Status::Disabled);
        text_editor::draw(state, *content_, r,
                          style_ ? style_(theme, status) : text_editor::default_style(theme, status), layout,
                          viewport, params());
    }

    void operate(widget::Tree& tree, Layout, Renderer&, operation::Operation& op) override {
        op.focusable(tree.state.get<text_editor::State>(), id_ ? &*id_ : nullptr);
    }

    event::Status update(widget::Tree& tree, const Event& event, Layout layout, mouse::Cursor cursor, Renderer&,
                         Clipboard& clipboard, Shell<Message>& shell, const Rectangle&) override {
        auto& state = tree.state.get<text_editor::State>();
        auto out = text_editor::update(state, *content_, event, layout, cursor, params());
        for (auto& a : out.actions) shell.publish(on_action_(std::move(a)));
        if (out.key) {
            auto b = key_binding_ ? key_binding_(*out.key) : text_editor::Binding<Message>::from_key_press(*out.key);
            if (b) {
                apply(std::move(*b), state, clipboard, shell);
                out.status = event::Status::Captured;
                out.redraw = out.redraw.combine({RedrawRequest::Kind::NextFrame, {}});
            }
        }
        shell.request_redraw(out.redraw);
        return out.status;
    }

    mouse::Interaction mouse_interaction(const widget::Tree&, Layout layout, mouse::Cursor cursor, const Rectangle&,
                                         const Renderer&) const override {
        if (!cursor.is_over(layout.bounds())) return mouse::Interaction::None;
        return on_action_ ? mouse::Interaction::Text : mouse::Interaction::Idle;
    }

private:
    template <class F>
    TextEditor with(F f) && {
        f(*this);
        return std::move(*this);
    }

    text_editor::Params params() const {
        text_editor::Params p = params_;
        p.placeholder = placeholder_;
        p.enabled = static_cast<bool>(on_action_);
        return p;
    }

    void apply(text_editor::Binding<Message> b, text_editor::State& state, Clipboard& clipboard,
               Shell<Message>& shell) {
        namespace a = text_editor::action;
        namespace e = text_editor::edit;
        namespace k = text_editor::binding;
        auto act = [&](text_editor::Action action) { shell.publish(on_action_(std::move(action))); };
        auto copy = [&] {
            if (auto s = content_->selection()) clipboard.write(Clipboard::Kind::Standard, std::move(*s));
        };
        std::visit(
            [&]<class T>(T& v) {
                if constexpr (std::is_same_v<T, k::Custom<Message>>) {
                    shell.publish(std::move(v.message));
                } else if constexpr (std::is_same_v<T, k::Sequence<Message>>) {
                    for (auto& inner : v.bindings) apply(std::move(inner), state, clipboard, shell);
                } else if constexpr (std::is_same_v<T, k::Unfocus>) {
                    state.unfocus();
                } else if (!on_action_) {
                    return;
                } else if constexpr (std::is_same_v<T, k::Copy>) {
                    copy();
                } else if constexpr (std::is_same_v<T, k::Cut>) {
                    if (content_->selection()) {
                        copy();
                        act(a::Edit{e::Delete{}});
                    }
                } else if constexpr (std::is_same_v<T, k::Paste>) {
                    if (auto text = clipboard.read(Clipboard::Kind::Standard)) {
                        act(a::Edit{text_editor::paste(std::move(*text))});
                    }
                } else if constexpr (std::is_same_v<T, k::Move>) {
                    act(a::Move{v.motion});
                } else if constexpr (std::is_same_v<T, k::Select>) {
                    act(a::Select{v.motion});
                } else if constexpr (std::is_same_v<T, k::SelectWord>) {
                    act(a::SelectWord{});
                } else if constexpr (std::is_same_v<T, k::SelectLine>) {
                    act(a::SelectLine{});
                } else if constexpr (std::is_same_v<T, k::SelectAll>) {
                    act(a::SelectAll{});
                } else if constexpr (std::is_same_v<T, k::Insert>) {
                    act(a::Edit{e::Insert{v.character}});
                } else if constexpr (std::is_same_v<T, k::Enter>) {
                    act(a::Edit{e::Enter{}});
                } else if constexpr (std::is_same_v<T, k::Backspace>) {
                    act(a::Edit{e::Backspace{}});
                } else if constexpr (std::is_same_v<T, k::Delete>) {
                    act(a::Edit{e::Delete{}});
                }
            },
            b.value);
    }

    const text_editor::Content* content_;
    std::optional<widget::Id> id_;
    std::string placeholder_;
    std::function<Message(text_editor::Action)> on_action_;
    KeyBinding key_binding_;
    text_editor::Params params_;
    StyleFn style_;
};

}  // namespace ui

template <>
struct fmt::formatter<ui::text_editor::Action> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const ui::text_editor::Action& a, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(ui::text_editor::debug(a), ctx);
    }
};
