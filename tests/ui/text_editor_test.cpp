/*
 * Drives a text editor at two levels. The first tests hand actions straight to a content object
 * and read back its text, caret, selection and scroll offset. The later ones wrap that content in
 * a widget inside a test harness: an event goes in, the widget answers with messages, and the Chat
 * fixture applies the edits among them to the content and rebuilds the view. The widget only
 * reports actions, so a test that skipped the fixture's send would see no change in the text.
 */
#include <ui/operations/focus.hpp>
#include <ui/print.hpp>
#include <ui/testing.hpp>
#include <ui/widgets.hpp>
#include <ui/widgets/text_editor.hpp>

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

namespace te = ui::text_editor;
namespace act = ui::text_editor::action;
namespace ed = ui::text_editor::edit;
using te::Motion;
using te::Position;
using ui::keyboard::KeyPressed;
using ui::keyboard::Modifiers;
using ui::keyboard::Named;

constexpr Modifiers none{};
constexpr Modifiers shift{.shift = true};
constexpr Modifiers ctrl{.control = true};
constexpr Modifiers ctrl_shift{.shift = true, .control = true};

// The absolute line height makes row n start at n * 15 pixels whatever the font size, so tests can
// work out positions by arithmetic. The default height of 100 shows six whole rows and part of a
// seventh.
te::Metrics metrics(float width = 300, float height = 100) {
    te::Metrics m;
    m.width = width;
    m.height = height;
    m.size = 12;
    m.line_height = ui::text::LineHeight::absolute(15);
    return m;
}
// Has to equal the absolute line height set in metrics(); the Chat view uses it as well, so
// content and widget tests share one row height.
constexpr float line_h = 15;

te::Action move(Motion m) { return act::Move{m}; }
te::Action select(Motion m) { return act::Select{m}; }
// Takes a single code point, so a character outside ASCII goes in as one action although it fills
// several bytes of the text.
te::Action insert(char32_t c) { return act::Edit{ed::Insert{c}}; }
te::Action edit(te::Edit e) { return act::Edit{std::move(e)}; }

// One row of the table below. A row that leaves out the selection still checks something: the
// default nullopt demands that nothing is selected at the end.
struct ActionCase {
    const char* name;
    std::string initial;  // the caret starts at the beginning
    std::vector<te::Action> actions;
    std::string text;
    // Line first, then column, both from zero. The column counts UTF-8 bytes, not characters:
    // after typing a, é and an emoji it is 1 + 2 + 4 = 7.
    Position caret;
    std::optional<std::string> selection = std::nullopt;
};

TEST(TextEditorContent, PerformsActions) {
    const std::vector<ActionCase> cases = {
        {"typing", "", {insert('a'), insert(U'\u00e9'), insert(U'\U0001F600')}, "a\u00e9\U0001F600", {0, 7}},
        {"control characters are not typed", "", {insert(0x07), insert('x')}, "x", {0, 1}},
        {"enter splits the line",
         "abcd",
         {move(Motion::Right), move(Motion::Right), edit(ed::Enter{})},
         "ab\ncd",
         {1, 0}},
        {"backspace at a line start joins",
         "ab\ncd",
         {move(Motion::DocumentEnd), move(Motion::Home), edit(ed::Backspace{})},
         "abcd",
         {0, 2}},
        {"delete at a line end joins", "ab\ncd", {move(Motion::End), edit(ed::Delete{})}, "abcd", {0, 2}},
        {"backspace takes a whole grapheme",
         "xe\u0301",
         {move(Motion::DocumentEnd), edit(ed::Backspace{})},
         "x",
         {0, 1}},
        {"delete takes a whole emoji", "\U0001F44D\U0001F3FDz", {edit(ed::Delete{})}, "z", {0, 0}},
        {"select a word back and erase",
         "hello world",
         {move(Motion::DocumentEnd), select(Motion::WordLeft), edit(ed::Backspace{})},
         "hello ",
         {0, 6}},
        {"word right then type",
         "one two",
         {move(Motion::WordRight), move(Motion::WordRight), insert('!')},
         "one two!",
         {0, 8}},
        {"select all and type", "a\nb\nc", {act::SelectAll{}, insert('x')}, "x", {0, 1}},
        {"select word",
         "one two three",
         {move(Motion::WordRight), move(Motion::Right), act::SelectWord{}},
         "one two three",
         {0, 7},
         "two"},
        {"select line", "ab\ncd\nef", {move(Motion::Down), act::SelectLine{}}, "ab\ncd\nef", {1, 2}, "cd"},
        {"selection across lines",
         "ab\ncd",
         {move(Motion::Right), select(Motion::DocumentEnd)},
         "ab\ncd",
         {1, 2},
         "b\ncd"},
        {"left collapses a selection to its start",
         "abcd",
         {move(Motion::End), select(Motion::Left), select(Motion::Left), move(Motion::Left)},
         "abcd",
         {0, 2}},
        {"paste of several lines", "", {edit(te::paste("one\ntwo\r\nthree"))}, "one\ntwo\nthree", {2, 5}},
        {"paste replaces the selection and drops controls",
         "abc",
         {act::SelectAll{}, edit(te::paste("x\ty\x01z"))},
         "x\tyz",
         {0, 4}},
        {"enter replaces the selection", "abc", {act::SelectAll{}, edit(ed::Enter{})}, "\n", {1, 0}},
        {"home and end stay on the line",
         "ab\ncde",
         {move(Motion::Down), move(Motion::End), insert('!'), move(Motion::Home), insert('>')},
         "ab\n>cde!",
         {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh content for each row, so no caret or selection carries over. No layout is set
        // here, which means these actions, Down included, have to work without metrics.
        te::Content content(c.initial);
        for (const auto& a : c.actions) content.perform(a);
        EXPECT_EQ(content.text(), c.text);
        EXPECT_EQ(content.cursor_position(), c.caret);
        EXPECT_EQ(content.selection(), c.selection);
    }
}

// The column aimed for is remembered apart from the caret's real column. From column 3 the caret
// is held to 1 on the line "x", yet the next Down lands on 3 again, and the way back up passes the
// short line with the same result.
TEST(TextEditorContent, VerticalMotionKeepsTheColumnAcrossShortLines) {
    te::Content content("abcd\nx\nabcd");
    content.layout(metrics());
    for (int i = 0; i < 3; ++i) content.perform(move(Motion::Right));
    content.perform(move(Motion::Down));
    EXPECT_EQ(content.cursor_position(), (Position{1, 1}));
    content.perform(move(Motion::Down));
    EXPECT_EQ(content.cursor_position(), (Position{2, 3}));
    content.perform(move(Motion::Up));
    content.perform(move(Motion::Up));
    EXPECT_EQ(content.cursor_position(), (Position{0, 3}));
    content.perform(move(Motion::Up));  // above the first line: to the start
    EXPECT_EQ(content.cursor_position(), (Position{0, 0}));
}

TEST(TextEditorContent, ClickAndDragPlaceTheCaretAndSelect) {
    te::Content content("first\nsecond\nthird");
    content.layout(metrics());
    content.perform(act::Click{{0, line_h * 1.5f}});
    EXPECT_EQ(content.cursor_position(), (Position{1, 0}));
    content.perform(act::Drag{{1000, line_h * 2.5f}});
    EXPECT_EQ(content.selection(), "second\nthird");
    content.perform(act::Click{{1000, 1000}});  // below the text: its end
    EXPECT_EQ(content.cursor_position(), (Position{2, 5}));
    EXPECT_EQ(content.selection(), std::nullopt);
}

// Puts the line break before each line except the first, so the text has exactly n lines and no
// empty one at the end. The height checks count on that: 50 lines are 750 pixels.
std::string lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? "\nline " : "line ") + std::to_string(i);
    return s;
}

TEST(TextEditorContent, ScrollsByLinesWithinTheTextAndFollowsTheCaret) {
    te::Content content(lines(50));
    content.layout(metrics(300, 100));
    EXPECT_EQ(content.content_height(), 50 * line_h);
    // The largest offset that still fills the view: 750 - 100 = 650.
    const float bottom = 50 * line_h - 100;
    struct Step {
        te::Action action;
        float scroll;
    };
    // The steps share one content, so their order matters: each starts from the offset the last
    // one left. Scrolling down 3 lines gives 45; going up 10 from there would give -105 and stops
    // at 0; 1000 lines stop at 650. Moving the caret to a document end brings the view along even
    // after it was scrolled away. The page up then gives 630, and one more line up 615.
    const std::vector<Step> steps = {
        {act::Scroll{3}, 3 * line_h},
        {act::Scroll{-10}, 0},
        {act::Scroll{1000}, bottom},
        {move(Motion::DocumentStart), 0},
        {move(Motion::DocumentEnd), bottom},
        // A page up from line 49 lands on line 42 (100 pixels higher); the
        // view follows the caret.
        {move(Motion::PageUp), 42 * line_h},
        {move(Motion::Up), 41 * line_h},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(te::debug(s.action));
        content.perform(s.action);
        EXPECT_NEAR(content.scroll_offset(), s.scroll, 0.5);
    }
}

// The height counts rows on screen, not lines of the text: one line without breaks is over 30
// pixels high at width 80 and 15 at width 5000. The second layout call must wrap the same content
// afresh.
TEST(TextEditorContent, WrapsLongLinesAtWords) {
    te::Content content("the quick brown fox jumps over the lazy dog again and again");
    content.layout(metrics(80, 100));
    EXPECT_GT(content.content_height(), 2 * line_h);
    content.layout(metrics(5000, 100));
    EXPECT_EQ(content.content_height(), line_h);
}

TEST(TextEditorContent, CopiesAreIndependent) {
    te::Content a("abc");
    a.perform(act::SelectAll{});
    te::Content b = a;
    // The copy takes over the selection too, which is why a single typed letter replaces the whole
    // of b's text while a keeps both its text and its selection.
    b.perform(insert('x'));
    EXPECT_EQ(a.text(), "abc");
    EXPECT_EQ(a.selection(), "abc");
    EXPECT_EQ(b.text(), "x");
}

// Failure traces and the binding table rely on this form. Line breaks and quotes inside characters
// and strings come out escaped.
TEST(TextEditorAction, DebugForm) {
    EXPECT_EQ(fmt::format("{}", te::Action(insert('a'))), "Edit(Insert('a'))");
    EXPECT_EQ(fmt::format("{}", te::Action(insert('\n'))), "Edit(Insert('\\n'))");
    EXPECT_EQ(fmt::format("{}", te::Action(move(Motion::WordLeft))), "Move(WordLeft)");
    EXPECT_EQ(fmt::format("{}", te::Action(edit(te::paste("a\"b")))), "Edit(Paste(\"a\\\"b\"))");
    EXPECT_EQ(fmt::format("{}", te::Action(act::Scroll{-2})), "Scroll { lines: -2 }");
}

// ---- the widget ----

struct Send {
    // The text as it stood when the view was last built, not when the key was pressed.
    std::string text;
};
struct Edited {
    te::Action action;
};
using Msg = std::variant<Edited, Send>;

// Named keys carry no text, so whatever they do must come from the key itself and the modifiers.
KeyPressed key(Named n, Modifiers m = none) { return {n, n, ui::keyboard::Location::Standard, m, std::nullopt}; }
// With Control held the key carries no text, so a shortcut such as Ctrl+A cannot be mistaken for
// typing.
KeyPressed chr(std::string c, Modifiers m = none) {
    return {c, c, ui::keyboard::Location::Standard, m, m.control ? std::nullopt : std::optional(c)};
}

// A chat box: Enter without Shift sends, every other key does what the
// toolkit does by default.
struct Chat {
    te::Content content;
    bool custom_enter = true;
    // The lambda holds this, so a Chat must stay where it was built; a copy would still show the
    // old object's content. It is declared after the members that view() reads, so they are
    // initialised before it.
    ui::testing::Harness<Msg> h{{300, 100}, [this] { return view(); }};

    Chat() { h.rebuild(); }

    ui::Element<Msg> view() const {
        // Zero padding and the fixed line height put row n at y = n * line_h of the window, which
        // the mouse tests rely on.
        auto editor = ui::TextEditor<Msg>(content)
                          .id("editor")
                          .on_action([](te::Action a) { return Msg(Edited{std::move(a)}); })
                          .size(12)
                          .line_height(ui::text::LineHeight::absolute(line_h))
                          .padding(0)
                          .height(ui::Length::fill());
        if (custom_enter) {
            // Captured by value, so the binding keeps the text of this build. It is up to date on
            // Enter only because send() rebuilds after each event.
            const std::string text = content.text();
            editor = std::move(editor).key_binding([text](const te::KeyPress& k) -> std::optional<te::Binding<Msg>> {
                if (k.key.is(Named::Enter) && !k.modifiers.shift) return te::binding::Custom<Msg>{Send{text}};
                // The custom binding replaces the default one completely, so keys it doesn't want
                // have to be passed on here; otherwise typing and Shift+Enter would do nothing.
                return te::Binding<Msg>::from_key_press(k);
            });
        }
        return editor;
    }
    // Plays the application's part: applies the edits, then rebuilds so that the next event meets
    // a view of the new content. Send messages are left alone, and the whole list is returned for
    // the test to inspect.
    std::vector<Msg> send(const ui::Event& e) {
        auto out = h.send(e);
        for (const auto& m : out) {
            if (auto* a = std::get_if<Edited>(&m)) content.perform(a->action);
        }
        h.rebuild();
        return out;
    }
    // Sends one key press per byte, so it suits ASCII only; a multi-byte character would be cut
    // into pieces.
    void type(std::string_view s) {
        for (char c : s) send(chr(std::string(1, c)));
    }
    // Finds the editor by the id given in view(); the two strings have to match.
    void focus() {
        auto op = ui::operation::focus("editor");
        h.operate(*op);
    }
};

TEST(TextEditor, CustomEnterSendsWhileShiftEnterStillBreaksTheLine) {
    Chat chat;
    chat.focus();
    chat.type("hi");
    const auto line_break = chat.send(key(Named::Enter, shift));
    ASSERT_EQ(line_break.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Edited>(line_break[0]));
    chat.type("yo");
    const auto out = chat.send(key(Named::Enter));
    ASSERT_EQ(out.size(), 1u);
    // The message holds the text with the earlier line break, and the content checked below is the
    // same, so the Enter that sent it added no break of its own.
    EXPECT_EQ(std::get<Send>(out[0]).text, "hi\nyo");
    EXPECT_EQ(chat.h.last_status(), ui::event::Status::Captured);
    EXPECT_EQ(chat.content.text(), "hi\nyo");

    Chat plain;
    plain.custom_enter = false;
    // The constructor has already built a view with the custom binding; the changed flag counts
    // only from the next build.
    plain.h.rebuild();
    plain.focus();
    plain.type("a");
    plain.send(key(Named::Enter));
    EXPECT_EQ(plain.content.text(), "a\n");
}

TEST(TextEditor, PastesSeveralLinesFromTheClipboard) {
    Chat chat;
    chat.focus();
    chat.h.clipboard().write(ui::Clipboard::Kind::Standard, "one\ntwo");
    const auto out = chat.send(chr("v", ctrl));
    // The two lines arrive as one paste action, not as an insertion for each character.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<Edited>(out[0]).action, te::Action(edit(te::paste("one\ntwo"))));
    EXPECT_EQ(chat.content.text(), "one\ntwo");
    EXPECT_EQ(chat.content.line_count(), 2u);
}

TEST(TextEditor, CopiesAndCutsTheSelection) {
    Chat chat;
    chat.focus();
    chat.type("abc");
    // Select all leaves the caret after the "c", and that is the end the later Shift+Left pulls
    // in.
    chat.send(chr("a", ctrl));
    chat.send(chr("c", ctrl));
    EXPECT_EQ(chat.h.clipboard().read(ui::Clipboard::Kind::Standard), "abc");
    chat.send(key(Named::ArrowLeft, shift));  // the selection shrinks to "ab"
    const auto out = chat.send(chr("x", ctrl));
    EXPECT_EQ(chat.h.clipboard().read(ui::Clipboard::Kind::Standard), "ab");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(chat.content.text(), "c");
    // Without a selection nothing is cut.
    EXPECT_TRUE(chat.send(chr("x", ctrl)).empty());
    // A cut with nothing selected must also leave the clipboard as it was, not empty it.
    EXPECT_EQ(chat.h.clipboard().read(ui::Clipboard::Kind::Standard), "ab");
}

TEST(TextEditor, KeysReachItOnlyWhileFocusedExceptTheApplicationsOwnBinding) {
    Chat chat;
    chat.custom_enter = false;
    chat.h.rebuild();
    // No focus yet: the key gives no message, and its status stays Ignored so others may use it.
    EXPECT_TRUE(chat.send(chr("a")).empty());
    EXPECT_EQ(chat.h.last_status(), ui::event::Status::Ignored);
    chat.focus();
    chat.send(key(Named::Tab));  // focus traversal is the application's
    EXPECT_EQ(chat.h.last_status(), ui::event::Status::Ignored);
    // Escape gives up the focus, which the next key shows by publishing nothing.
    chat.send(key(Named::Escape));
    EXPECT_TRUE(chat.send(chr("a")).empty());
}

TEST(TextEditor, ClickPlacesTheCaretAndDoubleClickSelectsAWord) {
    Chat chat;
    chat.content = te::Content("alpha beta\ngamma");
    chat.h.rebuild();
    // The clock is not moved on between the presses, so the second counts as a double click
    // however slowly the test runs.
    ui::time::ManualClock clock;
    // The button events are given no position; the press lands where the cursor was last moved,
    // here the middle of the second row.
    chat.send(ui::mouse::CursorMoved{{1, line_h * 1.5f}});
    chat.send(ui::mouse::ButtonPressed{});
    chat.send(ui::mouse::ButtonReleased{});
    EXPECT_EQ(chat.content.cursor_position(), (Position{1, 0}));
    chat.send(ui::mouse::ButtonPressed{});
    chat.send(ui::mouse::ButtonReleased{});
    EXPECT_EQ(chat.content.selection(), "gamma");
}

TEST(TextEditor, DrawsOnlyTheLinesInViewScrolledByTheWheel) {
    Chat chat;
    chat.content = te::Content(lines(100));
    chat.h.rebuild();
    // Reads the texts of the current view afresh on each call, so it can be used before and after
    // scrolling.
    auto drawn = [&] {
        std::vector<std::string> out;
        for (const auto& t : chat.h.texts()) out.push_back(t.text);
        return out;
    };
    const auto first = drawn();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), "line 0");
    EXPECT_LE(first.size(), 8u);  // 100 pixels of 15-pixel lines
    chat.send(ui::mouse::CursorMoved{{50, 50}});
    // The sign turns round on the way: a wheel delta of -2 lines becomes Scroll{2}, towards the
    // end of the text. The view moves only once send() has applied that action.
    const auto out = chat.send(ui::mouse::WheelScrolled{ui::mouse::ScrollDelta::lines(0, -2)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<Edited>(out[0]).action, te::Action(act::Scroll{2}));
    EXPECT_EQ(drawn().front(), "line 2");
}

struct BindingCase {
    const char* name;
    KeyPressed key;
    te::Status status;
    std::optional<std::string> expected;  // the debug form of the action it leads to, or nothing
};

TEST(TextEditorBinding, DefaultBindings) {
    const auto F = te::Status::Focused;
    // Shift turns a move into a selection and Control widens the step, so Ctrl+Shift+End selects
    // to the end of the document. Tab gives no binding even though its event carries the text
    // "\t".
    const std::vector<BindingCase> cases = {
        {"enter", key(Named::Enter), F, "Edit(Enter)"},
        {"shift+enter", key(Named::Enter, shift), F, "Edit(Enter)"},
        {"backspace", key(Named::Backspace), F, "Edit(Backspace)"},
        {"delete", key(Named::Delete), F, "Edit(Delete)"},
        {"typed", chr("q"), F, "Edit(Insert('q'))"},
        {"left", key(Named::ArrowLeft), F, "Move(Left)"},
        {"shift+left", key(Named::ArrowLeft, shift), F, "Select(Left)"},
        {"ctrl+right", key(Named::ArrowRight, ctrl), F, "Move(WordRight)"},
        {"ctrl+shift+end", key(Named::End, ctrl_shift), F, "Select(DocumentEnd)"},
        {"page down", key(Named::PageDown), F, "Move(PageDown)"},
        {"select all", chr("a", ctrl), F, "SelectAll"},
        {"tab types nothing", KeyPressed{Named::Tab, Named::Tab, {}, none, "\t"}, F, std::nullopt},
        {"unfocused", chr("q"), te::Status::Active, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const te::KeyPress press{c.key.key, c.key.modified_key, c.key.modifiers, c.key.text, c.status};
        const auto b = te::Binding<Msg>::from_key_press(press);
        ASSERT_EQ(b.has_value(), c.expected.has_value());
        // Rows that expect nothing end here, as there is no action to compare.
        if (!b) continue;
        // Run it through a focused editor and read what it publishes.
        Chat chat;
        // With the custom binding on, the plain Enter row would give a Send and std::get<Edited>
        // would throw.
        chat.custom_enter = false;
        chat.h.rebuild();
        chat.focus();
        // The editor is empty, so keys like Left or Backspace can change nothing, yet each must
        // still publish its action: the widget reports the request and leaves the outcome to the
        // content.
        const auto out = chat.send(c.key);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(te::debug(std::get<Edited>(out[0]).action), *c.expected);
    }
}

}  // namespace
