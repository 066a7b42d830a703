/*
 * Connects an application-owned text buffer to widget events without ever changing the buffer. An
 * event goes to the message-independent update function, which returns a status, a list of
 * actions, perhaps a key press, and a redraw request. The actions are published as messages; the
 * key press is turned into a binding, which apply carries out by publishing, using the clipboard
 * or dropping focus. Focus, dragging and the last click stay in the tree's state, while settings
 * are gathered into a fresh Params for each layout, update and draw.
 */
#pragma once
// A multi-line text editor. The application owns the `Content` (text, caret,
// selection, scroll) and changes it only by `perform`ing the actions the
// widget publishes; key presses become actions through a key binding the
// application may replace, one key at a time.

#include <ui/click.hpp>
#include <ui/time.hpp>
#include <ui/widget.hpp>
#include <ui/widgets/text_editor/binding.hpp>
#include <ui/widgets/text_editor/content.hpp>
#include <ui/widgets/text_editor/format.hpp>
#include <ui/widgets/text_field.hpp>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ui {

namespace text_editor {

using text_field::default_style;
using text_field::Focus;
using text_field::Status;
using text_field::Style;

class State final : public operation::Focusable {
public:
    bool is_focused() const override { return focused.has_value(); }
    void focus() override;
    void unfocus() override;

    // Doubles as the focus flag: the editor is focused exactly while this holds a value.
    std::optional<Focus> focused;
    bool dragging = false;
    std::optional<mouse::Click> last_click;
    keyboard::Modifiers modifiers;
    std::optional<Status> last_status;
};

struct Params {
    // A view, so the string behind it must outlive the Params.
    std::string_view placeholder;
    bool enabled = false;
    Metrics metrics;  // width and height are filled in by layout
    Padding padding;
    Length width = Length::fill();
    Length height = Length::shrink();
};

Node layout(const Content& content, const Limits& limits, const Params& params);

// What an event led to, free of the message type so that the logic can live outside the template.
// The widget turns it into messages and shell requests.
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

    // Only the address is kept, so the content must outlive the widget and stay where it is.
    explicit TextEditor(const text_editor::Content& content) : content_(&content) {}

    TextEditor id(widget::Id i) && {
        return std::move(*this).with([&](TextEditor& e) { e.id_ = std::move(i); });
    }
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
    TextEditor font(Font f) && {
        return std::move(*this).with([&](TextEditor& e) { e.params_.metrics.font = std::move(f); });
    }
    TextEditor size(float s) && {
        return std::move(*this).with([&](TextEditor& e) { e.params_.metrics.size = s; });
    }
    TextEditor line_height(text::LineHeight h) && {
        return std::move(*this).with([&](TextEditor& e) { e.params_.metrics.line_height = h; });
    }
    TextEditor wrapping(text::Wrapping w) && {
        return std::move(*this).with([&](TextEditor& e) { e.params_.metrics.wrapping = w; });
    }
    TextEditor padding(Padding p) && {
        return std::move(*this).with([&](TextEditor& e) { e.params_.padding = p; });
    }
    TextEditor padding(float p) && { return std::move(*this).padding(Padding::all(p)); }
    TextEditor width(Length l) && {
        return std::move(*this).with([&](TextEditor& e) { e.params_.width = l; });
    }
    TextEditor height(Length l) && {
        return std::move(*this).with([&](TextEditor& e) { e.params_.height = l; });
    }
    TextEditor style(StyleFn s) && {
        return std::move(*this).with([&](TextEditor& e) { e.style_ = std::move(s); });
    }

    Sizing size() const override { return {params_.width, params_.height}; }
    widget::Tag tag() const override { return widget::Tag::of<text_editor::State>(); }
    widget::State state() const override { return widget::State::make<text_editor::State>(); }

    Node layout(widget::Tree&, Renderer&, const Limits& limits) override {
        return text_editor::layout(*content_, limits, params());
    }

    void draw(const widget::Tree& tree, Renderer& r, const Theme& theme, const Style&, Layout layout, mouse::Cursor,
              const Rectangle& viewport) const override {
        const auto& state = tree.state.get<text_editor::State>();
        // Until a status has been recorded in the state, the editor is drawn as disabled.
        const auto status = state.last_status.value_or(text_editor::Status::Disabled);
        text_editor::draw(state, *content_, r,
                          style_ ? style_(theme, status) : text_editor::default_style(theme, status), layout, viewport,
                          params());
    }

    void operate(widget::Tree& tree, Layout, Renderer&, operation::Operation& op) override {
        // The operation gets a null id when none was set, so it can still reach the editor's focus
        // state.
        op.focusable(tree.state.get<text_editor::State>(), id_ ? &*id_ : nullptr);
    }

    event::Status update(widget::Tree& tree, const Event& event, Layout layout, mouse::Cursor cursor, Renderer&,
                         Clipboard& clipboard, Shell<Message>& shell, const Rectangle&) override {
        auto& state = tree.state.get<text_editor::State>();
        auto out = text_editor::update(state, *content_, event, layout, cursor, params());
        // on_action_ is called without a test, so this relies on update returning actions only
        // when params().enabled is true.
        for (auto& a : out.actions) shell.publish(on_action_(std::move(a)));
        if (out.key) {
            // An application's binding replaces the default entirely: if it returns nothing, the
            // key is not passed on to from_key_press.
            auto b = key_binding_ ? key_binding_(*out.key) : text_editor::Binding<Message>::from_key_press(*out.key);
            if (b) {
                apply(std::move(*b), state, clipboard, shell);
                // Any binding captures the event, even one that ends up doing nothing, such as
                // Copy without a selection. With no binding, the status from update stands.
                out.status = event::Status::Captured;
                // Combined with the earlier request rather than assigned, so that what update
                // asked for is still taken into account.
                out.redraw = out.redraw.combine({RedrawRequest::Kind::NextFrame, {}});
            }
        }
        shell.request_redraw(out.redraw);
        return out.status;
    }

    mouse::Interaction mouse_interaction(const widget::Tree&, Layout layout, mouse::Cursor cursor, const Rectangle&,
                                         const Renderer&) const override {
        if (!cursor.is_over(layout.bounds())) return mouse::Interaction::None;
        // Without on_action_ the text cursor is not offered, matching the disabled state.
        return on_action_ ? mouse::Interaction::Text : mouse::Interaction::Idle;
    }

private:
    // Shared body of the setters: runs the change on this object at once, then moves the whole
    // editor into the result. The setters' lambdas capture their arguments by reference, which
    // works because f is not kept.
    template <class F>
    TextEditor with(F f) && {
        f(*this);
        return std::move(*this);
    }

    // Fills in the two fields that depend on other members. It is built anew for each call because
    // placeholder points into placeholder_, and a stored view could be left dangling when a setter
    // moves the editor.
    text_editor::Params params() const {
        text_editor::Params p = params_;
        p.placeholder = placeholder_;
        p.enabled = static_cast<bool>(on_action_);
        return p;
    }

    // Carries out one binding. The order of the branches matters: custom messages, sequences and
    // unfocusing come before the on_action_ test and so work in a disabled editor too, while the
    // bindings after it need on_action_ to publish.
    void apply(text_editor::Binding<Message> b, text_editor::State& state, Clipboard& clipboard,
               Shell<Message>& shell) {
        namespace a = text_editor::action;
        namespace e = text_editor::edit;
        namespace k = text_editor::binding;
        auto act = [&](text_editor::Action action) { shell.publish(on_action_(std::move(action))); };
        auto copy = [&] {
            // With no selection the clipboard keeps what it had.
            if (auto s = content_->selection()) clipboard.write(Clipboard::Kind::Standard, std::move(*s));
        };
        std::visit(
            [&]<class T>(T& v) {
                if constexpr (std::is_same_v<T, k::Custom<Message>>) {
                    shell.publish(std::move(v.message));
                } else if constexpr (std::is_same_v<T, k::Sequence<Message>>) {
                    // Runs the bindings in order, each through the same tests. In a disabled
                    // editor, a sequence of Insert and Custom skips the first and still publishes
                    // the second.
                    for (auto& inner : v.bindings) apply(std::move(inner), state, clipboard, shell);
                } else if constexpr (std::is_same_v<T, k::Unfocus>) {
                    state.unfocus();
                } else if (!on_action_) {
                    return;
                } else if constexpr (std::is_same_v<T, k::Copy>) {
                    copy();
                } else if constexpr (std::is_same_v<T, k::Cut>) {
                    // Without a selection nothing is published; a bare Delete edit could otherwise
                    // erase text that was never copied.
                    if (content_->selection()) {
                        copy();
                        act(a::Edit{e::Delete{}});
                    }
                } else if constexpr (std::is_same_v<T, k::Paste>) {
                    if (auto text = clipboard.read(Clipboard::Kind::Standard)) {
                        // The whole clipboard text travels as one edit action; when the clipboard
                        // gives no text, nothing is published.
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
    // Its placeholder and enabled fields are not set here; read the settings through params().
    text_editor::Params params_;
    StyleFn style_;
};

}  // namespace ui
