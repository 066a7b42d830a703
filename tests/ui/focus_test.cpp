/*
 * Tests how keyboard focus moves through a small form, by operation, by id and by click, and that
 * typed text reaches just the focused widget. Form holds the state and a Harness that builds its
 * view from that state. Operations run over the widget tree through the harness, and focused()
 * reads the result back the same way. Published messages change nothing until type() applies them
 * to the state and rebuilds the view.
 */
#include <ui/operations/focus.hpp>
#include <ui/testing.hpp>
#include <ui/widgets.hpp>
#include <ui/widgets/scrollable.hpp>
#include <ui/widgets/text_editor.hpp>
#include <ui/widgets/text_input.hpp>

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using ui::keyboard::KeyPressed;
using ui::keyboard::Named;

// Name and Password carry the same data but are separate types, so that type() can tell from the
// variant which input sent the message.
struct Name {
    std::string value;
};
struct Password {
    std::string value;
};
struct Editor {
    ui::text_editor::Action action;
};
using Msg = std::variant<Name, Password, Editor>;

// A sign-on form: two inputs, the second masked, and an editor inside a
// scrollable; every focusable widget in tree order.
struct Form {
    std::string name, password;
    ui::text_editor::Content notes;
    // Declared after the state it shows, since members are initialised in order and the view reads
    // the ones above. The closure keeps `this`, so a Form must stay where it was made.
    ui::testing::Harness<Msg> h{{300, 200}, [this] { return view(); }};

    Form() { h.rebuild(); }

    ui::Element<Msg> view() const {
        return ui::Column<Msg>()
            .push(ui::TextInput<Msg>("Screen name", name).id("name").on_input([](std::string s) {
                return Msg(Name{std::move(s)});
            }))
            .push(ui::TextInput<Msg>("", password).id("password").secure(true).on_input([](std::string s) {
                return Msg(Password{std::move(s)});
            }))
            .push(ui::Scrollable<Msg>(ui::TextEditor<Msg>(notes).id("notes").on_action([](ui::text_editor::Action a) {
                      return Msg(Editor{std::move(a)});
                  })).height(ui::Length::fixed(80)));
    }

    void run(std::unique_ptr<ui::operation::Operation> op) { h.operate(*op); }

    // Which of the three holds the focus, as a string such as "-x-".
    std::string focused() {
        // Adds one character per focusable widget visited, so the string shows the order and also
        // that there are exactly three.
        struct Probe final : ui::operation::Operation {
            std::string seen;
            void focusable(ui::operation::Focusable& f, const ui::widget::Id*) override {
                seen += f.is_focused() ? 'x' : '-';
            }
        } probe;
        h.operate(probe);
        return probe.seen;
    }

    // Sends `text` as one key press. An input's message holds its whole new value, which replaces
    // the old one, while the editor's holds an action to perform on `notes`.
    void type(const std::string& text) {
        for (const auto& m : h.send(KeyPressed{text, text, {}, {}, text})) {
            if (auto* n = std::get_if<Name>(&m)) name = n->value;
            if (auto* p = std::get_if<Password>(&m)) password = p->value;
            if (auto* e = std::get_if<Editor>(&m)) notes.perform(e->action);
        }
        h.rebuild();
    }
};

TEST(Focus, NextGoesInTreeOrderFromNoneToTheFirstAndWraps) {
    Form f;
    EXPECT_EQ(f.focused(), "---");
    // Three widgets but four steps: the last one shows the wrap back to the first.
    const std::vector<std::string> order = {"x--", "-x-", "--x", "x--"};
    for (const auto& expected : order) {
        f.run(ui::operation::focus_next());
        EXPECT_EQ(f.focused(), expected);
    }
}

TEST(Focus, PreviousGoesBackwardsFromNoneToTheLast) {
    Form f;
    const std::vector<std::string> order = {"--x", "-x-", "x--", "--x"};
    for (const auto& expected : order) {
        f.run(ui::operation::focus_previous());
        EXPECT_EQ(f.focused(), expected);
    }
}

TEST(Focus, ByIdFocusesOneAndUnfocusesTheRest) {
    Form f;
    f.run(ui::operation::focus("name"));
    f.run(ui::operation::focus("notes"));
    EXPECT_EQ(f.focused(), "--x");
    // An id that matches no widget still clears the focus from the one that had it.
    f.run(ui::operation::focus("nobody"));
    EXPECT_EQ(f.focused(), "---");
    // Gives unfocus() something to clear, as the focus is already gone here.
    f.run(ui::operation::focus_next());
    f.run(ui::operation::unfocus());
    EXPECT_EQ(f.focused(), "---");
}

TEST(Focus, TypingGoesToTheFocusedWidgetOnly) {
    Form f;
    f.run(ui::operation::focus_next());
    f.type("a");
    f.run(ui::operation::focus_next());
    f.type("b");
    f.run(ui::operation::focus_next());
    f.type("c");
    EXPECT_EQ(f.name, "a");
    EXPECT_EQ(f.password, "b");
    EXPECT_EQ(f.notes.text(), "c");
}

TEST(Focus, ClickingAnInputTakesTheFocusFromTheOthers) {
    Form f;
    f.run(ui::operation::focus("notes"));
    f.h.click({10, 5});  // the first input, at the top
    EXPECT_EQ(f.focused(), "x--");
}

}  // namespace
