/*
 * The work is done by free functions that know nothing of the message type and act on a State and
 * a Params; TextInput is a thin template over them. For each call it fetches the State kept in the
 * widget tree and packs its own settings into a fresh Params. The free update returns an Update
 * record, and the template turns that into published messages, a redraw request and the event
 * status. Operations such as focusing or selecting all change the same State through its two base
 * interfaces.
 */
#pragma once
// A single-line text input. The application owns the value: every edit
// publishes the whole new text, and the next view shows it. Caret and
// selection live in the widget state; a long value scrolls sideways to keep
// the caret in view; a secure input shows bullets and never hands its value
// to the clipboard.

#include <ui/click.hpp>
#include <ui/time.hpp>
#include <ui/widget.hpp>
#include <ui/widgets/text_field.hpp>

#include <functional>
#include <optional>
#include <string>

namespace ui {

namespace text_input {

using text_field::default_style;
using text_field::Focus;
using text_field::Status;
using text_field::Style;

// Caret and selection as byte offsets into the value, on grapheme
// boundaries. The selection runs between the anchor and the caret.
struct Selection {
    // The two offsets are not ordered: anchor 5 with caret 2 is a valid selection, for which
    // start() gives 2 and end() gives 5. Code that slices the value must use start() and end().
    std::size_t anchor = 0;
    std::size_t caret = 0;

    std::size_t start() const { return std::min(anchor, caret); }
    std::size_t end() const { return std::max(anchor, caret); }
    bool empty() const { return anchor == caret; }
    friend constexpr bool operator==(Selection, Selection) = default;
};

class State final : public operation::Focusable, public operation::TextInput {
public:
    // Having a Focus is what being focused means, so there is no separate flag to keep in step
    // with the blink times.
    bool is_focused() const override { return focused.has_value(); }
    void focus() override;
    void unfocus() override;
    void move_cursor_to_front() override { selection = {0, 0}; }
    // The state holds no copy of the value, so the end is the recorded value_size. While that is
    // still 0, the caret goes to the front.
    void move_cursor_to_end() override { selection = {value_size, value_size}; }
    void move_cursor_to(std::size_t position) override;
    // The caret lands at the end and the anchor at the front; with an empty value both are 0 and
    // the selection is empty.
    void select_all() override { selection = {0, value_size}; }

    std::optional<Focus> focused;
    Selection selection;
    bool dragging = false;
    std::optional<mouse::Click> last_click;
    keyboard::Modifiers modifiers;
    // TextInput::draw picks the style from this field and not from the cursor it is passed, so a
    // change of look needs a new status recorded here.
    std::optional<Status> last_status;
    // What the last layout produced.
    std::shared_ptr<const text::Paragraph> value_paragraph;
    std::shared_ptr<const text::Paragraph> placeholder_paragraph;
    std::size_t value_size = 0;
};

// Everything about the input that is not its messages.
struct Params {
    // Borrowed, as are the placeholder and the font: they point into the widget that built the
    // Params, so a Params must not be kept beyond the call it was made for.
    std::string_view value;
    std::string_view placeholder;
    bool secure = false;
    bool enabled = false;
    // Null when the widget was given no font.
    const Font* font = nullptr;
    float size = 0;
    text::LineHeight line_height;
    Padding padding;
    Length width = Length::fill();
};

Node layout(State& state, Renderer& renderer, const Limits& limits, const Params& params);

struct Update {
    event::Status status = event::Status::Ignored;
    // Empty means nothing was edited. An edit that clears the input is a present but empty string,
    // and it is still published.
    std::optional<std::string> value;  // the edited value
    bool submit = false;
    RedrawRequest redraw;
};
// Takes the current text from params and returns the outcome instead of publishing it, because
// only the template can build a Message.
Update update(State& state, const Event& event, Layout layout, mouse::Cursor cursor, Clipboard& clipboard,
              const Params& params);

void draw(const State& state, Renderer& renderer, const Style& style, Layout layout, const Rectangle& viewport,
          const Params& params);

// What a secure input shows: one bullet per grapheme.
std::string mask(std::string_view value);

}  // namespace text_input

template <class Message>
class TextInput final : public Widget<Message> {
public:
    using StyleFn = std::function<text_input::Style(const Theme&, text_input::Status)>;

    TextInput(std::string placeholder, std::string value)
        : placeholder_(std::move(placeholder)), value_(std::move(value)) {}

    // The builders work on temporaries: each one changes the widget in place, then moves it out as
    // the result so that calls chain. A named widget has to be passed through std::move first.
    TextInput id(widget::Id i) && {
        id_ = std::move(i);
        return std::move(*this);
    }
    // Without it the input is disabled.
    TextInput on_input(std::function<Message(std::string)> f) && {
        on_input_ = std::move(f);
        return std::move(*this);
    }
    // Takes a finished message, not a function, so a submit does not carry the text.
    TextInput on_submit(Message m) && {
        on_submit_ = std::move(m);
        return std::move(*this);
    }
    TextInput secure(bool s) && {
        secure_ = s;
        return std::move(*this);
    }
    TextInput font(Font f) && {
        font_ = std::move(f);
        return std::move(*this);
    }
    TextInput size(float s) && {
        size_ = s;
        return std::move(*this);
    }
    TextInput line_height(text::LineHeight h) && {
        line_height_ = h;
        return std::move(*this);
    }
    TextInput padding(Padding p) && {
        padding_ = p;
        return std::move(*this);
    }
    // The std::move is needed because *this is an lvalue here, even in a function that is itself
    // limited to temporaries.
    TextInput padding(float p) && { return std::move(*this).padding(Padding::all(p)); }
    TextInput width(Length l) && {
        width_ = l;
        return std::move(*this);
    }
    TextInput style(StyleFn s) && {
        style_ = std::move(s);
        return std::move(*this);
    }

    // Only the width can be set; the height is reported as shrinking to the content.
    Sizing size() const override { return {width_, Length::shrink()}; }
    // Has to name the type that state() makes, since the other methods fetch the tree's state as a
    // text_input::State.
    widget::Tag tag() const override { return widget::Tag::of<text_input::State>(); }
    widget::State state() const override { return widget::State::make<text_input::State>(); }

    Node layout(widget::Tree& tree, Renderer& r, const Limits& limits) override {
        return text_input::layout(tree.state.get<text_input::State>(), r, limits, params());
    }

    void draw(const widget::Tree& tree, Renderer& r, const Theme& theme, const Style&, Layout layout, mouse::Cursor,
              const Rectangle& viewport) const override {
        const auto& state = tree.state.get<text_input::State>();
        // Until a status is recorded the input looks disabled.
        const auto status = state.last_status.value_or(text_input::Status::Disabled);
        text_input::draw(state, r, style_ ? style_(theme, status) : text_input::default_style(theme, status), layout,
                         viewport, params());
    }

    void operate(widget::Tree& tree, Layout, Renderer&, operation::Operation& op) override {
        auto& state = tree.state.get<text_input::State>();
        // The same state is offered in both roles, with a null id when none was set.
        op.focusable(state, id_ ? &*id_ : nullptr);
        op.text_input(state, id_ ? &*id_ : nullptr);
    }

    event::Status update(widget::Tree& tree, const Event& event, Layout layout, mouse::Cursor cursor, Renderer&,
                         Clipboard& clipboard, Shell<Message>& shell, const Rectangle&) override {
        auto out = text_input::update(tree.state.get<text_input::State>(), event, layout, cursor, clipboard, params());
        // The edited text goes out before the submit message, so if one event yields both, the
        // application has the new value when it handles the submit.
        if (out.value && on_input_) shell.publish(on_input_(std::move(*out.value)));
        // The stored message is not moved from, so it is still there for the next submit.
        if (out.submit && on_submit_) shell.publish(*on_submit_);
        shell.request_redraw(out.redraw);
        return out.status;
    }

    mouse::Interaction mouse_interaction(const widget::Tree&, Layout layout, mouse::Cursor cursor, const Rectangle&,
                                         const Renderer&) const override {
        if (!cursor.is_over(layout.bounds())) return mouse::Interaction::None;
        return on_input_ ? mouse::Interaction::Text : mouse::Interaction::Idle;
    }

private:
    text_input::Params params() const {
        text_input::Params p;
        p.value = value_;
        p.placeholder = placeholder_;
        p.secure = secure_;
        // Having an on_input handler is the only thing that enables the input; std::function
        // converts to bool only explicitly.
        p.enabled = static_cast<bool>(on_input_);
        p.font = font_ ? &*font_ : nullptr;
        p.size = size_;
        p.line_height = line_height_;
        p.padding = padding_;
        p.width = width_;
        return p;
    }

    std::string placeholder_;
    std::string value_;
    std::optional<widget::Id> id_;
    std::function<Message(std::string)> on_input_;
    std::optional<Message> on_submit_;
    bool secure_ = false;
    std::optional<Font> font_;
    float size_ = 0;
    text::LineHeight line_height_;
    Padding padding_ = Padding::all(5);
    Length width_ = Length::fill();
    StyleFn style_;
};

}  // namespace ui
