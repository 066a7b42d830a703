// What the runtime draws and sends while nothing happens: a caret blinks only
// in the window with the keyboard focus, a blink paints only the caret, and
// a turn that changes no pixel paints nothing.
#include "script_app.hpp"

#include <ui/testing.hpp>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using script::App;
using script::Element;
using script::Msg;
using ui::window::Id;
using namespace std::chrono_literals;

struct Windows {
    ui::time::ManualClock clock;
    script::Runtime rt;
    std::vector<Id> ids;

    explicit Windows(int count, bool focused_when_opened) : rt(make(count), {.windows_focused = focused_when_opened}) {
        EXPECT_TRUE(rt.run_until_idle());
        ids = rt.windows();
        // Each window's field takes the focus within its window.
        for (auto id : ids) rt.click(id, {100, 15});
    }
    static ui::Daemon<App, Msg> make(int count) {
        App app;
        app.view = script::caret_field;
        return script::daemon(std::move(app), [count](App& a) {
            std::vector<script::Task> opens;
            for (int i = 0; i < count; ++i) opens.push_back(script::open(a, script::sized(200, 30)));
            return script::Task::batch(std::move(opens));
        });
    }

    bool caret_shown(Id id) { return script::caret_shown(rt.record(id).frame); }
    std::size_t frames(Id id) { return rt.record(id).frames; }
    // Lets `d` pass and draws what became due.
    void wait(std::chrono::milliseconds d) {
        clock.advance(d);
        rt.settle();
    }
    // The window's frame painted from scratch.
    QImage full_frame(Id id) {
        auto* w = rt.runtime().find(id);
        return w->renderer.render(w->ui.size(), rt.scale(id), w->theme.palette().background);
    }
};

TEST(Frames, OnlyTheFocusedWindowsCaretShowsAndBlinks) {
    Windows w(2, false);
    const auto [a, b] = std::pair(w.ids.at(0), w.ids.at(1));
    // Neither window has the focus yet: no caret, and no frame asked for later.
    for (auto id : {a, b}) {
        EXPECT_FALSE(w.caret_shown(id));
        EXPECT_FALSE(w.rt.record(id).redraw_at.has_value());
    }
    const auto unfocused_frames = w.frames(b);

    w.rt.focus(a);
    EXPECT_TRUE(w.caret_shown(a));
    ASSERT_TRUE(w.rt.record(a).redraw_at.has_value());
    EXPECT_EQ(*w.rt.record(a).redraw_at, w.clock.now() + 500ms);
    for (bool shown : {false, true, false}) {
        const auto before = w.frames(a);
        w.wait(500ms);
        EXPECT_EQ(w.caret_shown(a), shown);
        EXPECT_EQ(w.frames(a), before + 1);
    }
    EXPECT_EQ(w.frames(b), unfocused_frames);
    EXPECT_FALSE(w.caret_shown(b));

    // Focus moves to the other window: the caret follows and the first stops blinking.
    w.rt.unfocus(a);
    w.rt.focus(b);
    EXPECT_FALSE(w.caret_shown(a));
    EXPECT_TRUE(w.caret_shown(b));
    EXPECT_FALSE(w.rt.record(a).redraw_at.has_value());
    const auto a_frames = w.frames(a);
    for (int i = 0; i < 3; ++i) w.wait(500ms);
    EXPECT_EQ(w.frames(a), a_frames);
    EXPECT_GE(w.frames(b), unfocused_frames + 3);
}

TEST(Frames, AWindowFocusedWhenItOpensShowsTheCaretAtOnce) {
    Windows w(1, true);
    EXPECT_TRUE(w.caret_shown(w.ids[0]));
    EXPECT_TRUE(w.rt.record(w.ids[0]).redraw_at.has_value());
}

TEST(Frames, ABlinkPaintsOnlyTheCaretAndTheSamePixelsAsAWholeFrame) {
    for (float scale : {1.0f, 2.0f}) {
        ui::time::ManualClock clock;
        App app;
        app.view = script::caret_field;
        script::Runtime rt(
            script::daemon(std::move(app), [](App& a) { return script::open(a, script::sized(200, 30)); }),
            {.platform_scale_factor = scale});
        ASSERT_TRUE(rt.run_until_idle());
        const Id id = rt.windows().at(0);
        rt.click(id, {100, 15});
        for (int blink = 0; blink < 2; ++blink) {
            const auto before = rt.record(id).frames;
            clock.advance(500ms);
            rt.settle();
            ASSERT_EQ(rt.record(id).frames, before + 1) << "scale " << scale;
            // The caret is one pixel wide: what may cover a pixel around it, no more.
            const QRect changed = rt.record(id).changed;
            EXPECT_LE(changed.width(), 1 + 2 * static_cast<int>(scale) + 2) << "scale " << scale;
            EXPECT_LT(changed.height(), 30 * scale) << "scale " << scale;
            auto* w = rt.runtime().find(id);
            const QImage whole = w->renderer.render(w->ui.size(), rt.scale(id), w->theme.palette().background);
            EXPECT_EQ(rt.record(id).frame, whole) << "scale " << scale << ", blink " << blink;
        }
    }
}

TEST(Frames, ATurnThatChangesNoPixelPaintsNothing) {
    ui::time::ManualClock clock;
    App app;
    // The window shows how many "count" messages came.
    app.view = [](const App& a, Id) {
        return Element(ui::Text<Msg>(fmt::format("{} counted", std::count(a.log.begin(), a.log.end(), "count"))));
    };
    script::Runtime rt(script::daemon(std::move(app), [](App& a) { return script::open(a, script::sized(120, 30)); }));
    ASSERT_TRUE(rt.run_until_idle());
    const Id id = rt.windows().at(0);
    const auto frames = rt.record(id).frames;
    const int views = rt.state().views;
    rt.deliver("same again");
    EXPECT_GT(rt.state().views, views);  // the view was built again: it looks the same
    EXPECT_EQ(rt.record(id).frames, frames);
    rt.deliver("count");
    EXPECT_EQ(rt.record(id).frames, frames + 1);
    EXPECT_TRUE(rt.find_text(id, "1 counted").has_value());
}

}  // namespace
