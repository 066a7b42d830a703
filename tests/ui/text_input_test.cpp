/*
 * Drives a single-line text input through a test harness. The Field fixture stands in for the
 * application: it owns the value, sends an event, stores the new text from the answer and rebuilds
 * the view from it. Caret, selection and focus belong to the widget's own state in the harness
 * tree, which outlives those rebuilds. The last tests render the widget and read pixels; there a
 * redraw event has to come before the render, since it is what updates the status and the caret.
 */
#include <ui/operations/focus.hpp>
#include <ui/print.hpp>
#include <ui/testing.hpp>
#include <ui/widgets.hpp>
#include <ui/widgets/text_input.hpp>

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using ui::keyboard::KeyPressed;
using ui::keyboard::Modifiers;
using ui::keyboard::Named;

// Carries the complete text after an edit, so the application can store it as it is.
struct Changed {
    std::string value;
};
struct Submitted {};
using Msg = std::variant<Changed, Submitted>;

constexpr Modifiers none{};
constexpr Modifiers shift{.shift = true};
constexpr Modifiers ctrl{.control = true};
constexpr Modifiers ctrl_shift{.shift = true, .control = true};

KeyPressed key(Named n, Modifiers m = none) { return {n, n, ui::keyboard::Location::Standard, m, std::nullopt}; }
// A character key; with Control held it types nothing, as on a real keyboard.
KeyPressed chr(std::string c, Modifiers m = none) {
    return {c, c, ui::keyboard::Location::Standard, m, m.control ? std::nullopt : std::optional(c)};
}

// One text input filling a 200 x 30 window; the application keeps the value
// and rebuilds the view after every message, as the runtime does.
struct Field {
    std::string value;
    bool secure = false;
    bool submits = true;
    // Left empty, the input keeps its default look. Setting it takes effect at the next rebuild.
    std::function<ui::text_input::Style(const ui::Theme&, ui::text_input::Status)> style;

    // The lambda holds this, so a Field must not be copied or moved while the harness is in use.
    ui::testing::Harness<Msg> h{{200, 30}, [this] { return view(); }};

    explicit Field(std::string v = {}, bool masked = false) : value(std::move(v)), secure(masked) { h.rebuild(); }

    ui::Element<Msg> view() const {
        auto input = ui::TextInput<Msg>("Type here", value)
                         .id("field")
                         .on_input([](std::string s) { return Msg(Changed{std::move(s)}); })
                         .secure(secure)
                         .size(12);
        if (submits) input = std::move(input).on_submit(Submitted{});
        if (style) input = std::move(input).style(style);
        return input;
    }

    // Returns the messages so a test can look for Submitted, which changes nothing here. Storing
    // the value before the rebuild matters: the new view is made from it, and the old text would
    // otherwise come back.
    std::vector<Msg> send(const ui::Event& e) {
        auto out = h.send(e);
        for (const auto& m : out) {
            if (auto* c = std::get_if<Changed>(&m)) value = c->value;
        }
        h.rebuild();
        return out;
    }
    void focus() {
        auto op = ui::operation::focus("field");
        h.operate(*op);
    }
    // Works because the input is the root of the view, so its state sits at the top of the tree.
    const ui::text_input::State& state() const { return h.tree().state.get<ui::text_input::State>(); }
};

struct EditCase {
    const char* name;
    std::string initial;
    std::vector<KeyPressed> keys;
    std::string expected;
};

TEST(TextInput, EditingByKeyboard) {
    // Word steps to the right stop at the end of a word: in "hello world foo" they go to 5 and
    // then 11, where the "!" goes in. With two characters selected in "abcd", a plain Left goes to
    // the start of the selection, 2, and not one step further. Five Shift+Left select "world"; "t"
    // replaces it, and "here" then arrives as the text of a single key event. The last row carries
    // the text 0x02 with Control held, which must not get into the value.
    const std::vector<EditCase> cases = {
        {"typing appends", "", {chr("a"), chr("b")}, "ab"},
        {"backspace at the end", "abc", {key(Named::Backspace)}, "ab"},
        {"backspace at the start does nothing", "abc", {key(Named::Home), key(Named::Backspace)}, "abc"},
        {"delete at the start", "abc", {key(Named::Home), key(Named::Delete)}, "bc"},
        {"typing in the middle", "ac", {key(Named::ArrowLeft), chr("b")}, "abc"},
        {"select all and replace", "hello world", {chr("a", ctrl), chr("x")}, "x"},
        {"shift selection replaced",
         "hello world",
         {key(Named::ArrowLeft, shift), key(Named::ArrowLeft, shift), key(Named::ArrowLeft, shift),
          key(Named::ArrowLeft, shift), key(Named::ArrowLeft, shift), chr("t"), chr("here")},
         "hello there"},
        {"shift+home selects to the start", "abc def", {key(Named::Home, shift), key(Named::Delete)}, ""},
        {"left collapses a selection to its start",
         "abcd",
         {key(Named::ArrowLeft, shift), key(Named::ArrowLeft, shift), key(Named::ArrowLeft), chr("X")},
         "abXcd"},
        {"word left", "one two", {key(Named::ArrowLeft, ctrl), chr("_")}, "one _two"},
        {"word right skips separators",
         "hello world foo",
         {key(Named::Home), key(Named::ArrowRight, ctrl), key(Named::ArrowRight, ctrl), chr("!")},
         "hello world! foo"},
        {"word select", "one two three", {key(Named::ArrowLeft, ctrl_shift), key(Named::Backspace)}, "one two "},
        {"word backspace", "hello world", {key(Named::Backspace, ctrl)}, "hello "},
        {"word delete", "hello world", {key(Named::Home), key(Named::Delete, ctrl)}, " world"},
        {"two-byte characters", "h\u00e9llo", {key(Named::Home), key(Named::ArrowRight), key(Named::Delete)}, "hllo"},
        {"combining mark goes with its letter", "e\u0301x", {key(Named::ArrowLeft), key(Named::Backspace)}, "x"},
        {"emoji is one step",
         "a\U0001F600b",
         {key(Named::Home), key(Named::ArrowRight), key(Named::ArrowRight), key(Named::Backspace)},
         "ab"},
        {"typed multi-byte text", "", {chr("\u00e9"), chr("\u65e5")}, "\u00e9\u65e5"},
        {"control text is not inserted", "ab", {KeyPressed{"b", "b", {}, ctrl, "\x02"}}, "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Field f(c.initial);
        f.focus();  // the caret goes to the end
        for (const auto& k : c.keys) {
            f.send(k);
            // Holds even for keys that change nothing, such as Backspace at the start: a focused
            // input keeps these keys from reaching others.
            EXPECT_EQ(f.h.last_status(), ui::event::Status::Captured);
        }
        EXPECT_EQ(f.value, c.expected);
    }
}

TEST(TextInput, EveryEditPublishesTheWholeNewText) {
    Field f("ab");
    f.focus();
    const auto out = f.send(chr("c"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<Changed>(out[0]).value, "abc");
    EXPECT_TRUE(f.send(key(Named::ArrowLeft)).empty());  // moving is not an edit
}

TEST(TextInput, IgnoresKeysWhileUnfocusedAndLeavesTabToOthers) {
    Field f("ab");
    EXPECT_TRUE(f.send(chr("c")).empty());
    EXPECT_EQ(f.h.last_status(), ui::event::Status::Ignored);
    f.focus();
    f.send(key(Named::Tab));
    // Tab is passed over even with the focus, so that it stays free for moving between widgets.
    EXPECT_EQ(f.h.last_status(), ui::event::Status::Ignored);
    f.send(key(Named::Escape));
    EXPECT_FALSE(f.state().is_focused());
}

TEST(TextInput, EnterSubmitsOnlyWhenAsked) {
    Field f("hi");
    f.focus();
    const auto out = f.send(key(Named::Enter));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Submitted>(out[0]));

    Field quiet("hi");
    // Without on_submit, Enter gives no message, and it doesn't add a line break to the value
    // either.
    quiet.submits = false;
    quiet.h.rebuild();
    quiet.focus();
    EXPECT_TRUE(quiet.send(key(Named::Enter)).empty());
    EXPECT_EQ(quiet.value, "hi");
}

TEST(TextInput, ClipboardCopyCutAndPaste) {
    Field f("hello world");
    f.focus();
    // From the end of the text this selects the last word, "world".
    f.send(key(Named::ArrowLeft, ctrl_shift));
    f.send(chr("c", ctrl));
    EXPECT_EQ(f.h.clipboard().read(ui::Clipboard::Kind::Standard), "world");
    f.send(chr("x", ctrl));
    EXPECT_EQ(f.value, "hello ");
    // The cut word is put back at the front, which leaves the caret at 5, just after it. The next
    // paste goes in there, between "world" and "hello ".
    f.send(key(Named::Home));
    f.send(chr("v", ctrl));
    EXPECT_EQ(f.value, "worldhello ");
    // A single line: pasted line breaks and other controls are dropped.
    f.h.clipboard().write(ui::Clipboard::Kind::Standard, "a\nb\tc");
    f.send(chr("v", ctrl));
    EXPECT_EQ(f.value, "worldabchello ");
}

TEST(TextInput, MaskedValueNeverLeavesTheWidget) {
    Field f("hunter2", true);
    f.focus();
    // A marker: had any of the copies or the cut below gone through, it would be overwritten.
    f.h.clipboard().write(ui::Clipboard::Kind::Standard, "before");
    f.send(chr("a", ctrl));
    f.send(chr("c", ctrl));
    f.send(key(Named::Copy));
    // The cut must not delete either, so it publishes no message and the value stays whole.
    EXPECT_TRUE(f.send(chr("x", ctrl)).empty());
    EXPECT_EQ(f.h.clipboard().read(ui::Clipboard::Kind::Standard), "before");
    EXPECT_EQ(f.value, "hunter2");
    for (const auto& t : f.h.texts()) EXPECT_EQ(t.text.find("hunter"), std::string::npos) << t.text;
    // Seven bullets, one for each character of the value, are what is drawn in its place.
    EXPECT_TRUE(f.h.find_text("\u2022\u2022\u2022\u2022\u2022\u2022\u2022"));
    // Word motions cannot reveal where the words are: they jump to the ends.
    f.send(key(Named::End));
    // In plain text this would stop at a word border; here one press empties the field.
    f.send(key(Named::Backspace, ctrl));
    EXPECT_EQ(f.value, "");
}

TEST(TextInput, InputMethodCommitIsInsertedAtTheCaret) {
    Field f("ab");
    f.focus();
    f.send(key(Named::ArrowLeft));
    // Text from an input method comes as an event of its own, without a key press, and goes in
    // between "a" and "b".
    f.send(ui::input_method::Commit{"\u65e5\u672c"});
    EXPECT_EQ(f.value, "a\u65e5\u672cb");
}

TEST(TextInput, MouseSelection) {
    // Comes before the Field, whose constructor already builds the view.
    ui::testing::load_fonts();
    Field f("hello world");
    const auto box = f.h.find_text("hello world");
    ASSERT_TRUE(box);
    // Press before the first letter and drag past the last: all selected.
    f.h.move_to({box->x + 1, box->center().y});
    f.h.press();
    f.h.move_to({box->right() + 20, box->center().y});
    f.h.release();
    EXPECT_TRUE(f.state().is_focused());
    // Dragging 20 pixels past the text is held to its end: 11 is the length of "hello world" in
    // bytes.
    EXPECT_EQ(f.state().selection, (ui::text_input::Selection{0, 11}));

    // A double click selects the word under it.
    const auto word = f.h.find_text("hello world");
    // Four fifths of the way along falls well inside "world", which takes up bytes 6 to 11.
    const ui::Point in_world{word->x + word->width * 0.8f, word->center().y};
    // The clock stays put between the two clicks, so they make a double click at any test speed.
    ui::time::ManualClock clock;
    f.h.click(in_world);
    f.h.click(in_world);
    EXPECT_EQ(f.state().selection.start(), 6u);
    EXPECT_EQ(f.state().selection.end(), 11u);

    // A press elsewhere takes the focus away.
    Field other("x");
    other.focus();
    // Far outside the 200 x 30 window, so the press cannot hit the input.
    other.h.click({500, 500});
    EXPECT_FALSE(other.state().is_focused());
}

TEST(TextInput, LongValueScrollsToKeepTheCaretInView) {
    // Eighty wide letters are far too long for a window 200 pixels across, so the start and the
    // end cannot show together.
    Field f(std::string(80, 'w'));
    // Measured before the focus, while the text still shows from its start. Focusing puts the
    // caret at the end and shifts the text left; Home must bring back exactly this position.
    const float start = f.h.find_text(f.value)->x;
    f.focus();
    const auto scrolled = f.h.find_text(f.value);
    EXPECT_LT(scrolled->x, start);
    EXPECT_NEAR(scrolled->right(), 200 - 5 - 1, 1.0);  // the end shows, inside the padding
    f.send(key(Named::Home));
    EXPECT_EQ(f.h.find_text(f.value)->x, start);
}

TEST(TextInput, ShowsThePlaceholderWhileEmpty) {
    Field f;
    EXPECT_TRUE(f.h.find_text("Type here"));
    f.focus();
    f.send(chr("a"));
    EXPECT_FALSE(f.h.find_text("Type here"));
}

TEST(TextInput, DrawsDisabledUntilAStatusIsRecordedThenByStatus) {
    using Status = ui::text_input::Status;
    Field f("x");
    // One colour per status, so a single background pixel tells which status was used for drawing.
    f.style = [](const ui::Theme&, Status s) {
        ui::text_input::Style st;
        st.background = ui::Background(s == Status::Disabled  ? ui::Color::hex(0xBFBFC0)
                                       : s == Status::Focused ? ui::Color::hex(0x00FF00)
                                                              : ui::Color::hex(0xFFFFFF));
        return st;
    };
    f.h.rebuild();
    // The point lies near the top right corner, clear of the short text. Pixels read as alpha
    // first, so an opaque BFBFC0 is 0xFFBFBFC0.
    EXPECT_EQ(ui::testing::pixel(f.h.render(), 190, 2), 0xFFBFBFC0u);
    // The redraw event records the status; rendering alone only draws the one last recorded. That
    // is why the first render shows the disabled colour although the input is usable.
    f.send(ui::window::RedrawRequested{});
    EXPECT_EQ(ui::testing::pixel(f.h.render(), 190, 2), 0xFFFFFFFFu);
    f.focus();
    // Drops earlier requests, so that the check below sees only what the key press asked for.
    f.h.clear_requests();
    f.send(chr("y"));
    EXPECT_EQ(f.h.redraw_request().kind, ui::RedrawRequest::Kind::NextFrame);  // the status changed
    f.send(ui::window::RedrawRequested{});
    EXPECT_EQ(ui::testing::pixel(f.h.render(), 190, 2), 0xFF00FF00u);
}

TEST(TextInput, CaretBlinksWhileFocused) {
    ui::time::ManualClock clock;
    Field f;
    // Black on white, so the caret's pixel can be compared with one exact colour.
    f.style = [](const ui::Theme&, ui::text_input::Status) {
        ui::text_input::Style st;
        st.background = ui::Background(ui::Color::white());
        st.value = ui::Color::black();
        return st;
    };
    f.h.rebuild();
    f.focus();
    // Passes the clock's time with the redraw event, as that decides whether the caret is in its
    // visible half, and renders afterwards. Clearing first means the request left behind comes
    // from this redraw.
    auto caret_shown = [&] {
        f.h.clear_requests();
        f.send(ui::window::RedrawRequested{clock.now()});
        const QImage img = f.h.render();
        return ui::testing::pixel(img, 5, 15) == 0xFF000000u;  // the caret sits at the padding's edge
    };
    EXPECT_TRUE(caret_shown());
    EXPECT_EQ(f.h.redraw_request().kind, ui::RedrawRequest::Kind::At);
    // Instead of redrawing all the time, the input asks to be woken when the caret next changes.
    // It is shown at 0 ms, hidden at 500 and shown again at 1000.
    EXPECT_EQ(f.h.redraw_request().at, clock.now() + std::chrono::milliseconds(500));
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(caret_shown());
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(caret_shown());
    // The caret was visible just before and the clock hasn't moved, so only the window losing
    // focus can have hidden it.
    f.send(ui::window::Unfocused{});
    EXPECT_FALSE(caret_shown());
}

}  // namespace
