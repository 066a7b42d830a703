/*
 * Checks the tab view's layout, pixels, clicks, operations and kept selection. tabs() builds a
 * view whose labels and contents are probes with a log each, so a test can see which of them was
 * laid out, drawn, operated on or sent an event. The view's node lists the labels first and the
 * shown content last. The selection is kept in the widget tree, so it outlives a rebuild, while
 * each build by tabs() replaces the logs; counts must therefore be read from the logs of the
 * latest build.
 */
#include "support.hpp"

#include <quev_win9x/tab_view.hpp>

namespace {

using namespace win9x_test;
using quev_win9x::TabView;
using ui::Color;
using ui::Element;
using ui::Rectangle;
using Msg = std::string;

struct Tab {
    ui::Size label;
    ui::Size content;
};

struct Logs {
    std::vector<std::shared_ptr<ProbeLog>> labels, contents;
};

// A tab view of probes, placed at `at` in its window.
Element<Msg> tabs(const std::vector<Tab>& tabs, Logs& logs, ui::Point at = {},
                  ui::Sizing sizing = {ui::Length::shrink(), ui::Length::shrink()}) {
    auto view = TabView<Msg>().width(sizing.width).height(sizing.height);
    // The harness calls the builder again on a rebuild, so the logs start empty and describe only
    // the newest view.
    logs = {};
    for (const auto& t : tabs) {
        logs.labels.push_back(std::make_shared<ProbeLog>());
        logs.contents.push_back(std::make_shared<ProbeLog>());
        Probe<Msg>::Options content{t.content, logs.contents.back()};
        // The content fills in width only when the view does; its height stays the tab's own even
        // if the view's height fills.
        content.width = sizing.width.is_fill() ? ui::Length::fill() : ui::Length::shrink();
        view = std::move(view).push(Probe<Msg>(t.label, logs.labels.back()), Probe<Msg>(content));
    }
    // Padding goes top, right, bottom, left, so the point's y comes first and its x last.
    return ui::container<Msg>(std::move(view)).padding({at.y, 0, 0, at.x});
}

TEST(TabView, Geometry) {
    Logs logs;
    {
        // One 40 x 17 label: strip 19, content at (5, 24), 10 wider and 29 taller.
        ui::testing::Harness<Msg> h({200, 200}, [&] { return tabs({{{40, 17}, {60, 30}}}, logs); });
        const ui::Node& view = h.layout().children[0];
        EXPECT_EQ(view.bounds, (Rectangle{0, 0, 70, 59}));
        ASSERT_EQ(view.children.size(), 2u);
        EXPECT_EQ(view.children[0].bounds, (Rectangle{2, 0, 40, 17}));
        EXPECT_EQ(view.children[1].bounds, (Rectangle{5, 24, 60, 30}));
    }
    {
        // Labels side by side from x = 2; only the selected content is laid out.
        ui::testing::Harness<Msg> h({200, 200},
                                    [&] { return tabs({{{40, 10}, {60, 30}}, {{50, 14}, {20, 20}}}, logs); });
        const ui::Node& view = h.layout().children[0];
        ASSERT_EQ(view.children.size(), 3u);
        EXPECT_EQ(view.children[0].bounds, (Rectangle{2, 0, 40, 10}));
        EXPECT_EQ(view.children[1].bounds, (Rectangle{42, 0, 50, 14}));
        // The tallest label sets the strip: 14 + 2 = 16, and 5 more put the content at y 21.
        EXPECT_EQ(view.children[2].bounds, (Rectangle{5, 21, 60, 30}));
        EXPECT_TRUE(logs.contents[1]->laid_out_with_max.empty());
    }
    {
        // A fixed size leaves the content 10 narrower and strip + 10 shorter.
        ui::testing::Harness<Msg> h({200, 200}, [&] {
            return tabs({{{40, 17}, {5, 5}}}, logs, {}, {ui::Length::fixed(100), ui::Length::fixed(80)});
        });
        ASSERT_FALSE(logs.contents[0]->laid_out_with_max.empty());
        EXPECT_EQ(logs.contents[0]->laid_out_with_max.back().size(), (ui::Size{90, 51}));
    }
    {
        // Filling: the content takes what the window leaves.
        ui::testing::Harness<Msg> h(
            {200, 150}, [&] { return tabs({{{40, 17}, {5, 5}}}, logs, {}, {ui::Length::fill(), ui::Length::fill()}); });
        // Only the width reaches the window's edge. The content probe keeps its height of 5, so
        // the view is 19 + 5 + 10 = 34 high although its height is set to fill.
        EXPECT_EQ(h.layout().children[0].bounds, (Rectangle{0, 0, 200, 34}));
        EXPECT_EQ(h.layout().children[0].children[1].bounds, (Rectangle{5, 24, 190, 5}));
    }
    {
        // No tabs at all: the empty panel.
        ui::testing::Harness<Msg> h({200, 200}, [] { return Element<Msg>(TabView<Msg>()); });
        EXPECT_EQ(h.layout().bounds, (Rectangle{0, 0, 10, 12}));
        EXPECT_TRUE(h.layout().children.empty());
        h.click({5, 5});
        h.render();
    }
}

TEST(TabView, DrawsTheStripThePanelAndTheSelectedTabAbove) {
    Logs logs;
    for (float scale : {1.0f, 2.0f}) {
        // Labels 20 x 10 and 30 x 10 at (2, 0) and (22, 0); content 60 x 20;
        // the view 70 x 42 at (5, 5); L = 10.
        ui::testing::Harness<Msg> h(
            {80, 52}, [&] { return tabs({{{20, 10}, {60, 20}}, {{30, 10}, {10, 10}}}, logs, {5, 5}); }, scale);
        Pixels want({80, 52}, scale, kFace);
        const float X = 5, Y = 5;
        // The panel's top line, the unselected tab, the rest of the frame.
        want.fill({X, Y + 10, 69, 1}, kWhite);
        const float x = X + 22, y = Y, w = 30, ht = 10;
        want.fill({x + 2, y, w - 4, 1}, kWhite)
            .fill({x + 1, y + 1, 1, 1}, kWhite)
            .fill({x + w - 2, y + 1, 1, 1}, kBlack)
            .fill({x + w - 1, y + 2, 1, ht - 2}, kBlack)
            .fill({x + w - 2, y + 2, 1, ht - 2}, kShadow)
            .fill({x, y + 2, 1, ht - 2}, kWhite);
        // Later fills win where edges cross. The white left edge is 31 high, one short of the
        // panel's 32, so the bottom left corner stays black.
        want.fill({X + 69, Y + 10, 1, 32}, kBlack)
            .fill({X + 68, Y + 11, 1, 30}, kShadow)
            .fill({X, Y + 41, 70, 1}, kBlack)
            .fill({X + 1, Y + 40, 68, 1}, kShadow)
            .fill({X, Y + 10, 1, 31}, kWhite);
        // The selected tab's layer, above all of that.
        const float sx = X + 2, sy = Y, sw = 20, sh = 10;
        // The label at (7, 5, 20, 10) gives the layer (5, 3, 23, 13). It reaches one pixel into
        // the next tab, over that tab's white left edge, and one pixel down onto the panel's top
        // line.
        const Rectangle clip{sx - 2, sy - 2, sw + 3, sh + 3};
        const std::vector<std::pair<Rectangle, std::uint32_t>> layer{
            {{sx - 2, sy - 2, sw + 3, sh + 3}, kFace}, {{sx, sy - 2, sw - 1, 1}, kWhite},
            {{sx - 1, sy - 1, 1, 1}, kWhite},          {{sx + sw - 1, sy - 1, 1, 1}, kBlack},
            {{sx + sw, sy, 1, sh + 1}, kBlack},        {{sx + sw - 1, sy, 1, sh + 1}, kShadow},
            {{sx - 2, sy + sh, sw + 3, 1}, kFace},     {{sx - 2, sy, 1, sh + 1}, kWhite},
        };
        // The order counts at y 15. The face row comes after the right edges, so it cuts them off
        // there and hides the panel's top line from x 6 to 27, which joins tab and panel. The
        // white left edge comes last and runs on through y 15.
        for (const auto& [r, c] : layer) want.fill(r.intersection(clip), c);
        EXPECT_TRUE(want.matches(h.render(Color::hex(0xC0C0C0)))) << "scale " << scale;
        EXPECT_EQ(logs.contents[0]->drawn_at.size(), 1u);
        EXPECT_TRUE(logs.contents[1]->drawn_at.empty());
    }
}

TEST(TabView, WithoutATabOnlyThePanelFrameIsDrawn) {
    // No label (L = 0) and no content: a 10 x 12 raised panel.
    for (float scale : {1.0f, 2.0f}) {
        ui::testing::Harness<Msg> h({16, 16}, [] { return Element<Msg>(TabView<Msg>()); }, scale);
        Pixels want({16, 16}, scale, kFace);
        // These are the panel edges of the test above, with its width of 70 and height of 32
        // replaced by 10 and 12.
        want.fill({0, 0, 9, 1}, kWhite)
            .fill({9, 0, 1, 12}, kBlack)
            .fill({8, 1, 1, 10}, kShadow)
            .fill({0, 11, 10, 1}, kBlack)
            .fill({1, 10, 8, 1}, kShadow)
            .fill({0, 0, 1, 11}, kWhite);
        EXPECT_TRUE(want.matches(h.render(Color::hex(0xC0C0C0)))) << "scale " << scale;
    }
}

TEST(TabView, SelectedLabelIsDrawnTwoPixelsHigherInsideItsClip) {
    // Tab 0's label at (12, 20, 40, 17): its layer is (10, 18, 43, 20). The
    // label paints far beyond its bounds, so the paint shows the clip.
    const Color red = Color::hex(0xFF0000);
    auto label_log = std::make_shared<ProbeLog>();
    ui::testing::Harness<Msg> h({100, 100}, [&] {
        Probe<Msg>::Options label{{40, 17}, label_log, false, ui::mouse::Interaction::None, red};
        label.bleed = ui::Padding::all(30);
        return ui::container<Msg>(
                   TabView<Msg>().push(Probe<Msg>(label), Probe<Msg>({40, 20}, std::make_shared<ProbeLog>())))
            .padding({20, 0, 0, 10});
    });
    const QImage img = h.render(Color::white());
    // The probe logs its layout bounds, which stay at y 20: the shift by 2 applies to the drawing
    // only.
    EXPECT_EQ(label_log->drawn_at, (std::vector<Rectangle>{{12, 20, 40, 17}}));
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 70; ++x) {
            // Unclipped, the paint would reach from (-18, -12) to (82, 65) and fill the whole
            // scan, so the pixels that are not red show the clip at work. Testing pixel centres,
            // at + 0.5, avoids asking whether the rectangle's edges belong to it.
            const bool inside = Rectangle{10, 18, 43, 20}.contains({x + 0.5f, y + 0.5f});
            ASSERT_EQ(ui::testing::pixel(img, x, y) == argb(red), inside) << "(" << x << ", " << y << ")";
        }
    }
    // Translated, the paint's top would be 2 pixels above the untranslated one:
    // without a bleed the label covers (12, 18, 40, 17).
    auto plain = std::make_shared<ProbeLog>();
    ui::testing::Harness<Msg> g({100, 100}, [&] {
        Probe<Msg>::Options label{{40, 17}, plain, false, ui::mouse::Interaction::None, red};
        return ui::container<Msg>(
                   TabView<Msg>().push(Probe<Msg>(label), Probe<Msg>({40, 20}, std::make_shared<ProbeLog>())))
            .padding({20, 0, 0, 10});
    });
    Pixels only_label({100, 100}, 1, kWhite);
    only_label.fill({12, 18, 40, 17}, argb(red));
    QImage reds = g.render(Color::white());
    for (int y = 0; y < reds.height(); ++y) {
        for (int x = 0; x < reds.width(); ++x) {
            // Turning all but pure red to white drops the tab's edges and the panel, so the
            // comparison sees just where the label's paint landed.
            if (ui::testing::pixel(reds, x, y) != argb(red)) reds.setPixel(x, y, kWhite);
        }
    }
    EXPECT_TRUE(only_label.matches(reds));
}

TEST(TabView, ClicksSelectTabsAndReachOnlyTheShownContent) {
    // Labels (2, 0, 20, 10) and (22, 0, 30, 10), strip 12, content at (5, 17).
    Logs logs;
    ui::testing::Harness<Msg> h({100, 100}, [&] { return tabs({{{20, 10}, {60, 20}}, {{30, 10}, {40, 20}}}, logs); });
    auto presses = [](const std::shared_ptr<ProbeLog>& l) { return count<ui::mouse::ButtonPressed>(*l); };
    // The root of the tree is the padding container, so the view's state hangs on its first child.
    auto selected = [&] { return h.tree().children[0].state.get<quev_win9x::tab_view::State>().selected; };

    struct Click {
        const char* name;
        ui::Point at;
        bool captured;
        std::size_t selected_after;
    };
    // The rows run in order on one harness, so each starts from the selection the one before left.
    // The labels end at y 10, so y 11 misses them, while y 0 is a hit.
    const std::vector<Click> clicks{
        {"the panel selects nothing", {30, 30}, false, 0},
        {"below the strip, under a label, selects nothing", {30, 11}, false, 0},
        {"the second label", {30, 5}, true, 1},
        {"the selected label again", {30, 5}, true, 1},
        {"the first label", {3, 0}, true, 0},
        {"outside the view", {90, 90}, false, 0},
    };
    for (const auto& c : clicks) {
        h.clear_requests();
        std::vector<std::size_t> before;
        for (const auto& l : logs.contents) before.push_back(presses(l));
        const std::size_t label_presses = presses(logs.labels[0]);
        const std::size_t was = selected();
        h.move_to(c.at);
        h.press();
        // Pressing a label is captured and asks for layout and redraw even when its tab is already
        // selected.
        EXPECT_EQ(h.last_status() == ui::event::Status::Captured, c.captured) << c.name;
        EXPECT_EQ(h.layout_invalidated(), c.captured) << c.name;
        EXPECT_EQ(h.redraw_request().kind == ui::RedrawRequest::Kind::NextFrame, c.captured) << c.name;
        EXPECT_EQ(selected(), c.selected_after) << c.name;
        EXPECT_EQ(presses(logs.labels[0]), label_presses + 1) << c.name << ": every label gets the press";
        for (std::size_t i = 0; i < logs.contents.size(); ++i) {
            // The shown content gets it, unless it was only just selected
            // by this press (it has no node yet).
            const bool gets = i == was && i == c.selected_after;
            // Going from tab 0 to 1, neither content gets the press: 0 is not selected after it
            // and 1 was not before it. A second press on label 1 does reach content 1 although it
            // is captured, and a press outside the view still reaches content 0.
            EXPECT_EQ(presses(logs.contents[i]), before[i] + (gets ? 1 : 0)) << c.name << ", content " << i;
        }
        h.release();
        h.rebuild();
    }
    EXPECT_TRUE(h.published().empty()) << "the application is not told";
}

TEST(TabView, OperationsReachLabelsAndTheShownContentOnly) {
    Logs logs;
    ui::testing::Harness<Msg> h({100, 100}, [&] { return tabs({{{20, 10}, {60, 20}}, {{30, 10}, {40, 20}}}, logs); });
    struct Walk final : ui::operation::Operation {
        std::vector<Rectangle> containers;
        void container(const ui::widget::Id* id, const Rectangle& b, ui::FunctionRef<void(Operation&)> inner) override {
            if (id == nullptr) containers.push_back(b);
            // Going on into the inner operation is what brings the walk to the labels and the
            // content; without it only the outer container would be seen.
            inner(*this);
        }
    } walk;
    h.operate(walk);
    EXPECT_EQ(walk.containers.size(), 2u);  // the outer container, then the view
    EXPECT_EQ(walk.containers.back(), (Rectangle{0, 0, 70, 42}));
    EXPECT_EQ(logs.labels[0]->operated_at.size(), 1u);
    EXPECT_EQ(logs.labels[1]->operated_at.size(), 1u);
    EXPECT_EQ(logs.contents[0]->operated_at, (std::vector<Rectangle>{{5, 17, 60, 20}}));
    EXPECT_TRUE(logs.contents[1]->operated_at.empty());
}

TEST(TabView, SelectionSurvivesRebuildsAndFallsBackWhenItsTabGoes) {
    Logs logs;
    std::vector<Tab> shown{{{20, 10}, {60, 20}}, {{30, 10}, {40, 20}}};
    // The builder holds the tab list by reference, so a tab removed below is gone at the next
    // rebuild.
    ui::testing::Harness<Msg> h({100, 100}, [&] { return tabs(shown, logs); });
    h.click({30, 5});
    h.rebuild();
    h.rebuild();
    EXPECT_EQ(h.layout().children[0].children.back().bounds, (Rectangle{5, 17, 40, 20}));
    h.draw();
    EXPECT_EQ(logs.contents[1]->drawn_at.size(), 1u);

    shown.pop_back();
    h.rebuild();
    // Selection 1 has no tab once a single one remains, so the first tab's content, 60 wide
    // instead of 40, is shown.
    EXPECT_EQ(h.layout().children[0].children.back().bounds, (Rectangle{5, 17, 60, 20}));
    h.draw();
    EXPECT_EQ(logs.contents[0]->drawn_at.size(), 1u);
    h.move_to({20, 25});
    h.press();
    // The tab fallen back to also takes events: (20, 25) lies inside its content at (5, 17, 60,
    // 20).
    EXPECT_EQ(count<ui::mouse::ButtonPressed>(*logs.contents[0]), 1u);
}

}  // namespace
