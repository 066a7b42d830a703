/*
 * Drives one scrollable list in a 100 x 100 test window and checks where its content stands and
 * which viewport reports reach the application. Log describes the widget tree, and Window joins a
 * Log with the harness that builds its view. A test sends redraws, mouse input or operations
 * addressed to the id "log", then looks at the returned messages, the drawn texts, the layout or
 * rendered pixels. The default ten rows are 300 pixels high, so offsets run from 0 to 200. Tests
 * that count later reports let a frame pass first, because it carries the initial one.
 */
#include <ui/operations/scrollable.hpp>
#include <ui/print.hpp>
#include <ui/testing.hpp>
#include <ui/widgets.hpp>
#include <ui/widgets/scrollable.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace {

using ui::Length;
using ui::Rectangle;
using ui::scrollable::Viewport;

struct Scrolled {
    Viewport viewport;
};
struct Pressed {
    int row = 0;
};
using Msg = std::variant<Scrolled, Pressed>;

constexpr ui::scrollable::Scrollbar hidden_bar{0, 0, 0};
constexpr float row_height = 30;

// A 100 x 100 window holding a scrollable "log" of `rows` rows, each 30
// pixels high, pressable and labelled "row n".
struct Log {
    int rows = 10;
    ui::scrollable::Scrollbar bar = hidden_bar;
    // Left empty, the widget keeps its own default style.
    std::function<ui::scrollable::Style(const ui::Theme&, ui::scrollable::Status)> style;
    // Other content in place of the rows.
    std::function<ui::Element<Msg>()> content;

    // Builds a new tree from the current fields on each call, so a test can change `log` and call
    // rebuild() on the harness to show the result.
    ui::Element<Msg> view() const {
        // Custom content replaces the rows altogether: `rows` and `style` have no effect on this
        // path.
        if (content) {
            return ui::Scrollable<Msg>(content())
                .id("log")
                .height(Length::fill())
                .scrollbar(bar)
                .on_scroll([](Viewport v) { return Msg(Scrolled{v}); });
        }
        ui::Column<Msg> column;
        for (int i = 0; i < rows; ++i) {
            column.add(
                ui::MouseArea<Msg>(ui::Text<Msg>("row " + std::to_string(i)).height(row_height)).on_press(Pressed{i}));
        }
        auto s = ui::Scrollable<Msg>(std::move(column).width(Length::fill()))
                     .id("log")
                     .height(Length::fill())
                     .scrollbar(bar)
                     .on_scroll([](Viewport v) { return Msg(Scrolled{v}); });
        if (style) s = std::move(s).style(style);
        return s;
    }
};

Log with_rows(int rows) {
    Log l;
    l.rows = rows;
    return l;
}
Log with_bar(ui::scrollable::Scrollbar bar, decltype(Log::style) style = {}) {
    Log l;
    l.bar = bar;
    l.style = std::move(style);
    return l;
}

// The harness calls view() through a captured `this`, so a Window must stay where it was
// constructed; a copy or move would leave the callback pointing at the old object. `log` is
// declared before `h` so that it is initialized before the callback can read it.
struct Window {
    Log log;
    ui::testing::Harness<Msg> h{{100, 100}, [this] { return log.view(); }};

    explicit Window(Log l = {}) : log(std::move(l)) { h.rebuild(); }

    // Lets a frame pass; returns the reports it produced.
    std::vector<Viewport> frame() {
        std::vector<Viewport> out;
        for (auto& m : h.send(ui::window::RedrawRequested{})) {
            if (auto* s = std::get_if<Scrolled>(&m)) out.push_back(s->viewport);
        }
        return out;
    }
    std::vector<Viewport> run(std::unique_ptr<ui::operation::Operation> op) {
        // The operation moves the content, and the redraw sent by frame() then brings out the
        // report.
        h.operate(*op);
        return frame();
    }
    std::vector<Viewport> wheel(ui::mouse::ScrollDelta d, ui::Point at = {50, 50}) {
        // The cursor goes first, since the wheel acts on what lies under it; messages from that
        // move are discarded. No redraw follows, so the result holds just what the wheel event
        // reported, and last_status() still tells how that event was handled.
        h.move_to(at);
        std::vector<Viewport> out;
        for (auto& m : h.send(ui::mouse::WheelScrolled{d})) {
            if (auto* s = std::get_if<Scrolled>(&m)) out.push_back(s->viewport);
        }
        return out;
    }
    std::vector<std::string> drawn() {
        std::vector<std::string> out;
        for (const auto& t : h.texts()) out.push_back(t.text);
        return out;
    }
};

TEST(Scrollable, ReportsTheViewportOnceWhenItFirstShowsAndAgainOnlyOnChange) {
    Window w;
    const auto first = w.frame();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].absolute_offset().y, 0);
    EXPECT_EQ(first[0].relative_offset().y, 0);
    EXPECT_EQ(first[0].bounds(), (Rectangle{0, 0, 100, 100}));
    EXPECT_EQ(first[0].content_bounds(), (Rectangle{0, 0, 100, 300}));
    EXPECT_TRUE(w.frame().empty());

    // A taller window changes the bounds while the offset stays 0, and that is enough for a new
    // report.
    w.h.resize({100, 150});
    const auto resized = w.frame();
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0].bounds().height, 150);
}

TEST(Scrollable, SnapsByIdToRelativeAndAbsoluteOffsetsWithinTheRange) {
    using ui::operation::AbsoluteOffset;
    using ui::operation::RelativeOffset;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ui::operation::Operation>()> op;
        float absolute;
        float relative;
    };
    // The range is 300 - 100 = 200, so relative 0.5 is 100 pixels, and 50 pixels is 50 / 200 =
    // 0.25. Requests beyond the ends are clamped: 1.7 becomes 1, and 900 pixels becomes 200.
    const std::vector<Case> cases = {
        {"bottom", [] { return ui::operation::snap_to("log", RelativeOffset{0, 1}); }, 200, 1},
        {"middle", [] { return ui::operation::snap_to("log", RelativeOffset{0, 0.5f}); }, 100, 0.5f},
        {"past the bottom", [] { return ui::operation::snap_to("log", RelativeOffset{0, 1.7f}); }, 200, 1},
        {"above the top", [] { return ui::operation::snap_to("log", RelativeOffset{0, -3}); }, 0, 0},
        {"pixels", [] { return ui::operation::scroll_to("log", AbsoluteOffset{0, 50}); }, 50, 0.25f},
        {"pixels past the end", [] { return ui::operation::scroll_to("log", AbsoluteOffset{0, 900}); }, 200, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.frame();
        // This stands at 20 pixels. An unchanged viewport is not reported, so "above the top"
        // would yield no report if it started at 0.
        w.run(ui::operation::snap_to("log", RelativeOffset{0, 0.1f}));  // away from where every case ends
        const auto reports = w.run(c.op());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FLOAT_EQ(reports[0].absolute_offset().y, c.absolute);
        EXPECT_FLOAT_EQ(reports[0].relative_offset().y, c.relative);
    }
}

TEST(Scrollable, ViewportDebugForm) {
    EXPECT_EQ(fmt::format("{}", Viewport(12.5f, {0, 0, 100, 50}, {0, 0, 100, 300})),
              "Viewport { offset_y: 12.5, bounds: Rectangle { x: 0.0, y: 0.0, width: 100.0, height: 50.0 }, "
              "content_bounds: Rectangle { x: 0.0, y: 0.0, width: 100.0, height: 300.0 } }");
}

TEST(Scrollable, SnappingAnotherIdChangesNothing) {
    Window w;
    w.frame();
    EXPECT_TRUE(w.run(ui::operation::snap_to("other", {0, 1})).empty());
}

TEST(Scrollable, ContentShorterThanTheViewportStaysAtTheTopAndIsNotReported) {
    // Two rows are 60 pixels in a viewport of 100, which leaves no range. Unlike with ten rows,
    // even the first frame reports nothing.
    Window w(with_rows(2));
    EXPECT_TRUE(w.frame().empty());
    EXPECT_TRUE(w.run(ui::operation::snap_to("log", {0, 1})).empty());
    EXPECT_TRUE(w.wheel(ui::mouse::ScrollDelta::lines(0, -3)).empty());
    EXPECT_EQ(w.h.last_status(), ui::event::Status::Ignored);  // an outer scrollable may take the wheel
    EXPECT_EQ(w.h.find_text("row 0")->y, 0);
}

TEST(Scrollable, StaysAtTheBottomWhenSnappedThereAndTheContentGrows) {
    Window w;
    w.frame();
    w.run(ui::operation::snap_to("log", {0, 1}));
    // The content grows to 360 pixels, which moves the bottom from 200 to 360 - 100 = 260. A
    // position held in pixels would stay behind at 200.
    w.log.rows = 12;
    w.h.rebuild();
    const auto reports = w.frame();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].absolute_offset().y, 260);
    EXPECT_EQ(reports[0].relative_offset().y, 1);
}

TEST(Scrollable, WheelMovesByLinesOrPixelsAndStopsAtTheEnds) {
    using ui::mouse::ScrollDelta;
    struct Step {
        ScrollDelta delta;
        float expected;  // absolute offset after the step; unchanged steps report nothing
    };
    // Negative deltas move down the content, and a line counts as 60 pixels. The offset goes 0 +
    // 60 = 60, 60 + 25 = 85, 85 - 60 = 25; then 25 + 600 stops at 200, and 200 - 300 stops at 0.
    const std::vector<Step> steps = {
        {ScrollDelta::lines(0, -1), 60},   {ScrollDelta::pixels(0, -25), 85}, {ScrollDelta::lines(0, 1), 25},
        {ScrollDelta::lines(0, -10), 200}, {ScrollDelta::pixels(0, -5), 200}, {ScrollDelta::pixels(0, 300), 0},
        {ScrollDelta::lines(0, 1), 0},
    };
    Window w;
    w.frame();
    // Carries the offset from step to step, because a step that leaves it unchanged must neither
    // report nor capture the event.
    float now = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.expected);
        const auto reports = w.wheel(s.delta);
        if (s.expected == now) {
            EXPECT_TRUE(reports.empty());
            EXPECT_EQ(w.h.last_status(), ui::event::Status::Ignored);
        } else {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].absolute_offset().y, s.expected);
            EXPECT_EQ(w.h.last_status(), ui::event::Status::Captured);
        }
        now = s.expected;
    }
    // Outside the viewport the wheel does nothing.
    w.h.resize({100, 100});
    // The content stands at 0, where one line down would move it to 60, so the silence comes from
    // the cursor's place and not from a reached end.
    EXPECT_TRUE(w.wheel(ScrollDelta::lines(0, -1), {50, 150}).empty());
}

TEST(Scrollable, DrawsOnlyTheRowsInTheViewportAtTheirScrolledPlace) {
    Window w;
    // Row 3 covers 90 to 120: a row cut off by the edge is still drawn.
    EXPECT_EQ(w.drawn(), (std::vector<std::string>{"row 0", "row 1", "row 2", "row 3"}));
    w.run(ui::operation::snap_to("log", {0, 1}));
    // At offset 200, row 5 ends at 180 and is skipped, while row 6 covers 180 to 210 and still
    // shows its last 10 pixels.
    EXPECT_EQ(w.drawn(), (std::vector<std::string>{"row 6", "row 7", "row 8", "row 9"}));
    EXPECT_EQ(w.h.find_text("row 7")->y, 7 * row_height - 200);
}

TEST(Scrollable, ContentSeesTheCursorInContentCoordinates) {
    Window w;
    w.frame();
    w.run(ui::operation::snap_to("log", {0, 1}));
    const auto out = w.h.click({5, 15});  // 200 + 15 is inside row 7
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<Pressed>(out[0]).row, 7);
}

TEST(Scrollable, ScrollBarTakesItsRoomUnlessEveryWidthIsZero) {
    struct Case {
        ui::scrollable::Scrollbar bar;
        float content_width;
    };
    // The bar's room comes off the 100 pixels. In the last case 12 are taken, which equals 8 plus
    // twice 2; the smaller 4 adds nothing.
    for (const auto& c : {Case{hidden_bar, 100}, Case{{10, 0, 10}, 90}, Case{{4, 2, 8}, 88}}) {
        SCOPED_TRACE(c.content_width);
        Window w(with_bar(c.bar));
        EXPECT_EQ(w.h.layout().children[0].bounds.width, c.content_width);
    }
}

TEST(Scrollable, HiddenBarDrawsNothingWhileAVisibleOneShowsRailAndScroller) {
    const auto red = ui::Color::hex(0xFF0000), blue = ui::Color::hex(0x0000FF);
    auto style = [=](const ui::Theme&, ui::scrollable::Status) {
        ui::scrollable::Style s;
        s.container.background = ui::Background(ui::Color::white());
        s.vertical_rail.background = ui::Background(red);
        s.vertical_rail.scroller.color = blue;
        return s;
    };
    {
        Window w(with_bar(hidden_bar, style));
        // The green backdrop would show if the container were not painted, so white at the right
        // edge proves both that the background is there and that no rail covers it.
        const QImage img = w.h.render(ui::Color::hex(0x00FF00));
        EXPECT_EQ(ui::testing::pixel(img, 99, 5), 0xFFFFFFFFu);  // the container's white, no rail
    }
    {
        Window w(with_bar({10, 0, 10}, style));
        const QImage img = w.h.render();
        // Pixels read as ARGB: 0xFF0000FF is opaque blue, 0xFFFF0000 opaque red.
        EXPECT_EQ(ui::testing::pixel(img, 95, 5), 0xFF0000FFu);   // the scroller at the top
        EXPECT_EQ(ui::testing::pixel(img, 95, 95), 0xFFFF0000u);  // the rail below it
    }
}

TEST(Scrollable, DraggingTheScrollerMovesTheContent) {
    Window w(with_bar({10, 0, 10}));
    w.frame();
    w.h.move_to({95, 5});
    w.h.press();
    const auto out = w.h.move_to({95, 500});  // far below: the drag goes on outside the bar
    w.h.release();
    // The offset stops at the end of the range, 200. The report comes with the mouse move itself,
    // which is why the next frame has none.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<Scrolled>(out[0]).viewport.absolute_offset().y, 200);
    EXPECT_TRUE(w.frame().empty());
}

TEST(Scrollable, ContentThatWouldFillTheScrolledAxisTakesWhatItNeeds) {
    // Each row: a filling strip beside a 30-pixel text. The strip is as tall
    // as the text, not as tall as the unbounded space the content has.
    Log l;
    l.content = [] {
        ui::Column<Msg> column;
        for (int i = 0; i < 10; ++i) {
            column.add(ui::Row<Msg>()
                           .push(ui::Space<Msg>(Length::fixed(5), Length::fill()))
                           .push(ui::Text<Msg>("row " + std::to_string(i)).height(row_height)));
        }
        return ui::Element<Msg>(std::move(column));
    };
    Window w(std::move(l));
    const auto first = w.frame();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].content_bounds().height, 10 * row_height);
    // The path leads from the content column to its first row, then to the strip in it.
    EXPECT_EQ(w.h.layout().children[0].children[0].children[0].bounds.height, row_height);
    EXPECT_EQ(w.drawn(), (std::vector<std::string>{"row 0", "row 1", "row 2", "row 3"}));
}

TEST(Scrollable, OddOffsetsAndEndlessContentKeepEveryPositionFinite) {
    // A viewport holding NaN never equals the last one reported: it would be
    // reported again on every event, and an application that answers each
    // report with a new view would never come to rest.
    using ui::mouse::ScrollDelta;
    using ui::operation::AbsoluteOffset;
    using ui::operation::RelativeOffset;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        bool endless;
        std::function<void(Window&)> act;
        float absolute;  // where the content stands afterwards
    };
    // A NaN target falls back to 0 and an infinite one clamps to 200, while a wheel delta that is
    // not finite is dropped and leaves the starting 100. Content of infinite height has no finite
    // range, so its offset stays 0.
    const std::vector<Case> cases = {
        {"snap to NaN", false, [&](Window& w) { w.run(ui::operation::snap_to("log", RelativeOffset{0, nan})); }, 0},
        {"scroll to NaN", false, [&](Window& w) { w.run(ui::operation::scroll_to("log", AbsoluteOffset{0, nan})); }, 0},
        {"scroll to infinity", false,
         [&](Window& w) { w.run(ui::operation::scroll_to("log", AbsoluteOffset{0, inf})); }, 200},
        {"wheel by NaN", false, [&](Window& w) { w.wheel(ScrollDelta::pixels(0, nan)); }, 100},
        {"wheel by minus infinity", false, [&](Window& w) { w.wheel(ScrollDelta::pixels(0, -inf)); }, 100},
        {"endless content, snapped to the middle", true,
         [&](Window& w) { w.run(ui::operation::snap_to("log", RelativeOffset{0, 0.5f})); }, 0},
        {"endless content, wheeled", true, [&](Window& w) { w.wheel(ScrollDelta::lines(0, -3)); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log l;
        if (c.endless) {
            l.content = [inf] { return ui::Element<Msg>(ui::Space<Msg>(Length::fill(), Length::fixed(inf))); };
        }
        Window w(std::move(l));
        w.frame();
        // Starting away from 0 lets a reset to 0 be told from an ignored request.
        if (!c.endless) w.run(ui::operation::scroll_to("log", AbsoluteOffset{0, 100}));
        c.act(w);
        // Takes up any report the action left over, so that the next frame can be required to be
        // silent.
        w.frame();
        // At rest: a further frame reports nothing, and where it stands is a number.
        EXPECT_TRUE(w.frame().empty());
        struct Probe final : ui::operation::Operation {
            // NaN equals nothing, so the check below fails if the operation never reaches a
            // scrollable.
            float y = std::numeric_limits<float>::quiet_NaN();
            void scrollable(ui::operation::Scrollable&, const ui::widget::Id*, const Rectangle&, const Rectangle&,
                            ui::Vector translation) override {
                y = translation.y;
            }
        } probe;
        w.h.operate(probe);
        EXPECT_EQ(probe.y, c.absolute);
    }
}

}  // namespace
