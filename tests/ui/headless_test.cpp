/*
 * Exercises the headless script runtime: window events, finding and clicking drawn text, typing,
 * and waiting for tasks. Each test builds a daemon around an App, lets it settle with
 * run_until_idle, acts on it and then compares the message log in the app's state. Where opening
 * produces messages of its own, the log is cleared first so that the comparison covers just the
 * actions under test.
 */
#include "script_app.hpp"

#include <ui/testing.hpp>

#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <future>

namespace {

using script::App;
using script::Element;
using script::Msg;
using script::Task;
using Strings = std::vector<std::string>;
using ui::window::Id;

// Logs every window event (but redraws) as "<event> <window number>".
ui::Subscription<Msg> window_events(const App& a) {
    // The callback keeps a reference to the app, so window numbers are looked up in its window
    // list as it stands when the event arrives.
    return ui::window::events([&a](Id id, const ui::Event& e) {
        static constexpr const char* names[] = {"opened", "closed",  "moved",     "resized", "redraw",
                                                "close?", "focused", "unfocused", "rescaled"};
        // Turns the variant index into one counted from Opened, which gives 0. The names must
        // therefore follow the order of the window alternatives in Event, and "redraw" has to keep
        // its slot though it is not logged.
        const auto index = e.index() - ui::Event(ui::window::Opened{}).index();
        // A window's number is its position in the app's list; an id not found there gets the
        // list's length.
        const auto n = std::find(a.windows.begin(), a.windows.end(), id) - a.windows.begin();
        return fmt::format("{} {}", names[index], n);
    });
}

TEST(Headless, FocusResizeAndCloseReachTheWindowTheyAreSentTo) {
    App app;
    app.subscription = window_events;
    script::Runtime rt(script::daemon(std::move(app), [](App& a) {
        return Task::batch(script::open(a, script::sized(30, 20)), script::open(a, script::sized(30, 20)));
    }));
    ASSERT_TRUE(rt.run_until_idle());
    const auto ids = rt.windows();
    ASSERT_EQ(ids.size(), 2u);
    rt.state().log.clear();
    rt.focus(ids[1]);
    rt.unfocus(ids[1]);
    rt.resize(ids[0], {50, 60});
    rt.request_close(ids[1]);
    EXPECT_EQ(rt.state().log, (Strings{"focused 1", "unfocused 1", "resized 0", "closed 1"}));
    EXPECT_EQ(rt.size(ids[0]), (ui::Size{50, 60}));
    EXPECT_EQ(rt.screenshot(ids[0]).size(), QSize(50, 60));
    EXPECT_EQ(rt.windows(), std::vector<Id>{ids[0]});
}

TEST(Headless, FindsDrawnTextAndClicksIt) {
    ui::testing::load_fonts();
    App app;
    // The label prints the length of the whole log, not a count of presses. It reads "2 clicks"
    // after a single click because one entry was there before "pressed".
    app.view = [](const App& a, Id) {
        return Element(ui::Column<Msg>()
                           .push(Element(ui::Text<Msg>(fmt::format("{} clicks", a.log.size()))))
                           .push(Element(ui::MouseArea<Msg>(Element(ui::Text<Msg>("Press me")))
                                             .on_press("pressed")
                                             .interaction(ui::mouse::Interaction::Pointer))));
    };
    script::Runtime rt(script::daemon(std::move(app), [](App& a) { return script::open(a, script::sized(120, 60)); }));
    ASSERT_TRUE(rt.run_until_idle());
    const Id id = rt.windows().at(0);
    EXPECT_FALSE(rt.find_text(id, "Absent").has_value());
    EXPECT_FALSE(rt.click_text(id, "Absent"));
    const auto where = rt.find_text(id, "Press me");
    ASSERT_TRUE(where.has_value());
    EXPECT_GT(where->y, 0);  // below the first line
    ASSERT_TRUE(rt.click_text(id, "Press me"));
    EXPECT_EQ(rt.state().log.back(), "pressed");
    EXPECT_EQ(rt.cursor(id), ui::mouse::Interaction::Pointer);  // still over it
    // The view was rebuilt from the new state.
    EXPECT_TRUE(rt.find_text(id, "2 clicks").has_value());
}

TEST(Headless, TypedTextArrivesOneCharacterPerKeyPress) {
    App app;
    app.subscription = [](const App&) {
        return ui::keyboard::on_key_press(
            [](const ui::keyboard::Key& k, ui::keyboard::Modifiers) -> std::optional<Msg> {
                // Keys that carry no character give a null pointer here and publish nothing.
                if (auto* c = k.character()) return *c;
                return std::nullopt;
            });
    };
    script::Runtime rt(script::daemon(std::move(app), [](App& a) { return script::open(a, script::sized(10, 10)); }));
    ASSERT_TRUE(rt.run_until_idle());
    rt.state().log.clear();
    // The last two characters take two and four bytes in UTF-8, so splitting the text by bytes
    // would give more than three messages.
    rt.type_text(rt.windows().at(0), "hé😀");
    EXPECT_EQ(rt.state().log, (Strings{"h", "é", "😀"}));
}

TEST(Headless, RunUntilIdleGivesUpOnATaskThatNeverEnds) {
    std::promise<void> release;
    // A shared future can be copied, so the task's closures can each hold one.
    auto released = release.get_future().share();
    auto rt = std::make_unique<script::Runtime>(script::daemon(App{}, [released](App&) {
        return Task::perform([released]() -> boost::asio::awaitable<Msg> {
            // This blocks its thread instead of suspending the coroutine, so the task cannot
            // finish before release.set_value().
            released.wait();
            co_return "released";
        });
    }));
    // The time limit ends the wait with the task still pending. A failure here does not return
    // early, so the promise is still fulfilled below and the task can end.
    EXPECT_FALSE(rt->run_until_idle(std::chrono::milliseconds(20)));
    EXPECT_TRUE(rt->state().log.empty());
    release.set_value();
    EXPECT_TRUE(rt->run_until_idle());
    EXPECT_EQ(rt->state().log, Strings{"released"});
}

}  // namespace
