/*
 * Checks DottedBorder around a probe or a text: which pixels its dots light, how far its
 * background reaches, and what it passes between its content and the outside. The drawing tests
 * build the wanted picture as a small character map and compare it with a rendered frame. The last
 * test reads the probe's log to see which events and operations reached the content, and at what
 * place.
 */
#include "support.hpp"

#include <quev_win9x/dotted_border.hpp>

#include <ui/widgets/text.hpp>

namespace {

using namespace win9x_test;
using quev_win9x::DottedBorder;
using ui::Color;
using ui::Element;
using Msg = std::string;

const Color dots = Color::hex(0x2D08E3);

// Puts the border's top left corner at (1, 1), so a dot drawn above or to the left of it would
// still fall in the window and fail the comparison.
Element<Msg> around(ui::Size size, std::optional<Color> background = std::nullopt,
                    std::shared_ptr<ProbeLog> log = std::make_shared<ProbeLog>()) {
    return ui::container<Msg>(
               DottedBorder<Msg>(Probe<Msg>(size, std::move(log))).dot_color(dots).background(background))
        .padding({1, 0, 0, 1});
}

TEST(DottedBorder, LightsAlternatePixelsOfTheRingAndOneColumnMore) {
    struct Case {
        ui::Size size;
        std::vector<std::string> lit;  // from the border's top-left
    };
    // In these maps a pixel is lit when column plus row is even and it lies on the ring or in the
    // extra column to the right. For 6 x 5 the ring's right side is column 5, lit in rows 1 and 3,
    // and the extra column 6 is lit in rows 0, 2 and 4. An empty size lights nothing.
    const std::vector<Case> cases{
        // Column 1's only candidate, (1, 1), lies inside the ring.
        {{4, 3}, {"X.X.X", "...X.", "X.X.X"}},
        {{6, 5}, {"X.X.X.X", ".....X.", "X.....X", ".....X.", "X.X.X.X"}},
        {{1, 1}, {"X."}},
        {{0, 0}, {}},
    };
    for (const auto& c : cases) {
        for (float scale : {1.0f, 2.0f}) {
            ui::testing::Harness<Msg> h({10, 8}, [&] { return around(c.size); }, scale);
            Pixels want({10, 8}, scale, kWhite);
            want.map({1, 1}, c.lit, {{'X', argb(dots)}});
            EXPECT_TRUE(want.matches(frame(h))) << c.size << " at scale " << scale;
        }
    }
}

TEST(DottedBorder, BackgroundFillsTheBoundsUnderTheDots) {
    const Color yellow = Color::hex(0xFFFF00);
    ui::testing::Harness<Msg> h({10, 8}, [&] { return around({4, 3}, yellow); });
    Pixels want({10, 8}, 1, kWhite);
    // The fill is 4 wide, while the dots reach a fifth column, so the dots in that column sit on
    // the white window.
    want.fill({1, 1, 4, 3}, yellow);
    want.map({1, 1}, {"X.X.X", "...X.", "X.X.X"}, {{'X', argb(dots)}});
    EXPECT_TRUE(want.matches(frame(h)));
}

TEST(DottedBorder, TextStaysReadableOnTheBackground) {
    ui::testing::load_fonts();
    const Color yellow = Color::hex(0xFFFF00);
    ui::testing::Harness<Msg> h({100, 30}, [&] {
        return Element<Msg>(DottedBorder<Msg>(ui::Text<Msg>("selected buddy")).dot_color(dots).background(yellow));
    });
    const QImage img = frame(h);
    const auto text = h.find_text("selected buddy");
    ASSERT_TRUE(text);
    int dark = 0;
    for (int y = static_cast<int>(text->y); y < static_cast<int>(text->bottom()); ++y) {
        // Leaves out the first and last text column. The bounds test in the loop body keeps pixel
        // from being called outside the image if the text box is larger.
        for (int x = static_cast<int>(text->x) + 1; x < static_cast<int>(text->right()) - 1; ++x) {
            dark += x < img.width() && y < img.height() && qGray(img.pixel(x, y)) < 100 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 20);
    // Column plus row is even here too, but the pixel is inside the ring, so it shows the
    // background and not a dot.
    EXPECT_EQ(ui::testing::pixel(img, 2, 2), argb(yellow));
}

TEST(DottedBorder, PassesEventsAndOperationsButNotTheCursorShape) {
    for (bool capture : {false, true}) {
        auto log = std::make_shared<ProbeLog>();
        Probe<Msg>::Options o{{20, 10}, log, capture, ui::mouse::Interaction::Pointer};
        ui::testing::Harness<Msg> h(
            {40, 20}, [&] { return Element<Msg>(DottedBorder<Msg>(Probe<Msg>(o)).padding({1, 2, 3, 4})); });
        // Padding is top 1, right 2, bottom 3, left 4: 20 + 4 + 2 = 26 wide and 10 + 1 + 3 = 14
        // high.
        EXPECT_EQ(h.layout().bounds, (ui::Rectangle{0, 0, 26, 14}));
        h.move_to({5, 5});
        h.press();
        EXPECT_EQ(count<ui::mouse::ButtonPressed>(*log), 1u);
        // The border adds no capture of its own; the status is whatever the content decided.
        EXPECT_EQ(h.last_status(), capture ? ui::event::Status::Captured : ui::event::Status::Ignored);
        // The probe asks for Pointer, yet the border reports None.
        EXPECT_EQ(h.interaction(), ui::mouse::Interaction::None);
        // Counts the containers it is shown. It has to call inner itself, or the walk would stop
        // at the border and never reach the probe.
        struct Walk final : ui::operation::Operation {
            int containers = 0;
            void container(const ui::widget::Id* id, const ui::Rectangle&,
                           ui::FunctionRef<void(Operation&)> inner) override {
                EXPECT_EQ(id, nullptr);
                ++containers;
                inner(*this);
            }
        } walk;
        h.operate(walk);
        EXPECT_EQ(walk.containers, 1);
        // The probe is operated on once, at the place the left and top padding give it, (4, 1).
        EXPECT_EQ(log->operated_at, (std::vector<ui::Rectangle>{{4, 1, 20, 10}}));
    }
}

}  // namespace
