/*
 * Checks how the classic scrollable lays out, paints and reports its controls. The tests run a
 * harness over area(), which wraps a 50 x 1000 probe and turns use of the arrows and the bar into
 * string messages. Layout and pixels are compared with fixed numbers, the pixels through a painted
 * model at two scales. The last test sends clicks, a press and a wheel step, then finds the area
 * by its id.
 */
#include "support.hpp"

#include <quev_win9x/scrollable.hpp>

#include <fmt/format.h>

namespace {

using namespace win9x_test;
using quev_win9x::Scrollable;
using ui::Element;
using ui::Point;
using ui::Rectangle;
using Msg = std::string;
using Msgs = std::vector<Msg>;

// The caller hands in y as the bar's position, from 0 to 1. It does not move the area, which can
// still report offset 0 while the bar stands at 0.25.
Element<Msg> area(float y, ui::Size content = {50, 1000}, bool reports = false) {
    auto s = Scrollable<Msg>(
                 Probe<Msg>(content, std::make_shared<ProbeLog>()),
                 [](float v) { return fmt::format("vertical {:.3f}", v); }, y)
                 .id("log")
                 .scroll_up("up")
                 .scroll_down("down");
    if (!reports) return s;
    return std::move(s).on_scroll(
        [](ui::scrollable::Viewport v) { return fmt::format("scrolled {:.0f}", v.absolute_offset().y); });
}

TEST(ClassicScrollable, ColumnOfArrowsAndBarBesideTheArea) {
    ui::testing::Harness<Msg> h({100, 200}, [] { return area(0); });
    const ui::Node& row = h.layout();
    EXPECT_EQ(row.bounds, (Rectangle{0, 0, 100, 200}));
    ASSERT_EQ(row.children.size(), 2u);
    EXPECT_EQ(row.children[0].bounds, (Rectangle{0, 0, 84, 200}));
    const ui::Node& column = row.children[1];
    EXPECT_EQ(column.bounds, (Rectangle{84, 0, 16, 200}));
    ASSERT_EQ(column.children.size(), 3u);
    // Child bounds are relative to the parent, so these start at x 0 and not 84. The bar gets what
    // the arrows leave: 200 - 2 x 16 = 168.
    EXPECT_EQ(column.children[0].bounds, (Rectangle{0, 0, 16, 16}));
    EXPECT_EQ(column.children[1].bounds, (Rectangle{0, 16, 16, 168}));
    EXPECT_EQ(column.children[2].bounds, (Rectangle{0, 184, 16, 16}));
}

TEST(ClassicScrollable, ThumbFollowsTheOffsetClamped) {
    // The bar is (84, 16, 16, 168): 128 pixels of travel.
    const std::vector<std::pair<float, float>> cases{{0, 16}, {1, 144}, {0.5f, 80}, {-0.5f, 16}, {2, 144}};
    // The thumb starts at 16 plus 128 times the clamped offset: 0.5 gives 16 + 64 = 80, and -0.5
    // counts as 0 and gives 16.
    for (const auto& [y, thumb_top] : cases) {
        for (float scale : {1.0f, 2.0f}) {
            ui::testing::Harness<Msg> h({100, 200}, [&] { return area(y); }, scale);
            Pixels want({100, 200}, scale, kWhite);
            raised_face(want, {84, 0, 16, 16});
            up_rows(want, {84, 0});
            checkered_bar(want, {84, 16, 16, 168}, thumb_top);
            raised_face(want, {84, 184, 16, 16});
            down_rows(want, {84, 184});
            // The area shows only its white background: the toolkit's own
            // bar leaves no trace.
            EXPECT_TRUE(want.matches(frame(h, ui::Color::hex(0x00FF00)))) << "y " << y << " scale " << scale;
        }
    }
}

TEST(ClassicScrollable, ControlsSendTheirMessages) {
    ui::testing::Harness<Msg> h({100, 200}, [] { return area(0.25f, {50, 1000}, true); });
    // The area reports its viewport on the first event it sees.
    EXPECT_EQ(h.click({92, 8}), (Msgs{"scrolled 0", "up"}));
    EXPECT_EQ(h.click({92, 190}), Msgs{"down"});
    // Half-way down the 168-pixel bar: 0.5 in steps of 0.015.
    h.move_to({92, 100});
    // (100 - 16) / 168 is 0.5, or 33.3 steps, which becomes 33 steps: 0.495.
    EXPECT_EQ(h.press(), Msgs{"vertical 0.495"});
    EXPECT_EQ(h.release(), Msgs{});
    h.move_to({40, 100});
    const auto scrolled = h.send(ui::mouse::WheelScrolled{ui::mouse::ScrollDelta::lines(0, -1)});
    ASSERT_EQ(scrolled.size(), 1u);
    // rfind from position 0 tests for a prefix; how far one line scrolls is left open.
    EXPECT_EQ(scrolled[0].rfind("scrolled ", 0), 0u) << scrolled[0];

    struct Find final : ui::operation::Operation {
        int found = 0;
        void scrollable(ui::operation::Scrollable&, const ui::widget::Id* id, const Rectangle& b, const Rectangle&,
                        ui::Vector) override {
            if (id && *id == ui::widget::Id("log")) {
                ++found;
                EXPECT_EQ(b, (Rectangle{0, 0, 84, 200}));
            }
        }
    } find;
    h.operate(find);
    // Shows that the check inside the callback ran, and ran once.
    EXPECT_EQ(find.found, 1);
}

}  // namespace
