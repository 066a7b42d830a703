/*
 * Checks the frame drawn around a window's content: which resize direction a cursor position maps
 * to, what a press there publishes, which cursor shows, and how the border looks pixel by pixel.
 * The first test calls cursor_direction directly; the others wrap a content probe with framed()
 * and drive it through a Harness. The probe's log is shared with the test, which can thus see the
 * events that reached the content.
 */
#include "support.hpp"

#include <quev_win9x/window_border.hpp>

#include <fmt/format.h>

namespace {

using namespace win9x_test;
using quev_win9x::cursor_direction;
using quev_win9x::WindowBorder;
using ui::Element;
using ui::Point;
using D = ui::window::Direction;
using I = ui::mouse::Interaction;
using Msg = std::string;
using Msgs = std::vector<Msg>;

// Readable in failures: "NorthEast" or "none".
std::string name(std::optional<D> d) { return d ? fmt::format("{}", *d) : "none"; }

// The band is 4 wide and half-open: in a 210 wide window x < 4 is west and 206 <= x < 210 is east,
// so 205 and 210 both give none. A corner needs both bands at once: {205, 3} is still North, {206,
// 3} is NorthEast.
TEST(WindowBorder, CursorDirection) {
    const ui::Rectangle window{0, 0, 210, 300};
    const std::vector<std::pair<Point, std::optional<D>>> cases{
        {{209, 0}, D::NorthEast},   {{206, 50}, D::East},         {{205, 50}, std::nullopt},
        {{0, 0}, D::NorthWest},     {{3.9f, 3.9f}, D::NorthWest}, {{4, 3}, D::North},
        {{205, 3}, D::North},       {{206, 3}, D::NorthEast},     {{0, 299}, D::SouthWest},
        {{3, 296}, D::SouthWest},   {{209, 299}, D::SouthEast},   {{100, 299}, D::South},
        {{100, 296}, D::South},     {{100, 295}, std::nullopt},   {{0, 100}, D::West},
        {{3.9f, 100}, D::West},     {{210, 50}, std::nullopt},    {{-1, 50}, std::nullopt},
        {{100, 300}, std::nullopt}, {{100, -0.5f}, std::nullopt},
    };
    for (const auto& [p, d] : cases) EXPECT_EQ(name(cursor_direction(ui::mouse::Cursor::at(p), window)), name(d)) << p;
    EXPECT_EQ(name(cursor_direction(ui::mouse::Cursor::unavailable(), window)), "none");
    // Bounds away from the origin: the bands follow them.
    const ui::Rectangle away{10, 20, 50, 50};
    // The window spans x 10 to 60 and y 20 to 70, so its east band starts at 56 and its south band
    // at 66. {12, 24} is 4 below the top, just past the north band, and gives West.
    const std::vector<std::pair<Point, std::optional<D>>> shifted{
        {{12, 23}, D::NorthWest}, {{12, 24}, D::West},      {{9, 23}, std::nullopt},
        {{56, 69}, D::SouthEast}, {{55, 65}, std::nullopt}, {{59, 40}, D::East},
    };
    for (const auto& [p, d] : shifted) EXPECT_EQ(name(cursor_direction(ui::mouse::Cursor::at(p), away)), name(d)) << p;
}

Msg resize(D d) { return fmt::format("resize {}", d); }

// Without `resizable` the frame is returned before a resize handler is attached, so the same
// content can be tested both ways.
Element<Msg> framed(std::shared_ptr<ProbeLog> log, bool resizable) {
    Probe<Msg>::Options content{{0, 0}, std::move(log), false, I::Text};
    content.width = content.height = ui::Length::fill();
    auto frame = WindowBorder<Msg>(Probe<Msg>(content));
    if (!resizable) return frame;
    return std::move(frame).on_resize([](D d) { return resize(d); });
}

TEST(WindowBorder, PressesOnTheBandResizeAndTheRestGoesToTheContent) {
    struct Case {
        Point at;
        bool resizable;
        Msgs published;
        bool captured;
    };
    const std::vector<Case> cases{
        {{209, 0}, true, {resize(D::NorthEast)}, true},
        {{206, 50}, true, {resize(D::East)}, true},
        {{205, 50}, true, {}, false},
        {{100, 299}, true, {resize(D::South)}, true},
        {{209, 0}, false, {}, false},  // no on_resize: not captured even on the band
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<ProbeLog>();
        // The view closure holds `log` and `c` by reference, so both must outlive the harness.
        ui::testing::Harness<Msg> h({210, 300}, [&] { return framed(log, c.resizable); });
        h.move_to(c.at);
        EXPECT_EQ(h.press(), c.published) << c.at;
        EXPECT_EQ(h.last_status() == ui::event::Status::Captured, c.captured) << c.at;
        // Counted before the right press below, which would reach the content too and raise the
        // count.
        EXPECT_EQ(count<ui::mouse::ButtonPressed>(*log), 1u) << "the content gets every event";
        EXPECT_EQ(h.release(), Msgs{}) << c.at;
        EXPECT_EQ(h.press(ui::mouse::Button::Right), Msgs{}) << c.at;
    }
}

TEST(WindowBorder, ResizeCursorsOnTheBandEvenWithoutOnResize) {
    // Opposite corners share a cursor: northeast and southwest give the up diagonal, northwest and
    // southeast the down one. At {100, 100} the cursor is the content's own Text.
    const std::vector<std::pair<Point, I>> cases{
        {{100, 1}, I::ResizingVertically},
        {{100, 298}, I::ResizingVertically},
        {{1, 100}, I::ResizingHorizontally},
        {{208, 100}, I::ResizingHorizontally},
        {{209, 0}, I::ResizingDiagonallyUp},
        {{0, 299}, I::ResizingDiagonallyUp},
        {{0, 0}, I::ResizingDiagonallyDown},
        {{209, 299}, I::ResizingDiagonallyDown},
        {{100, 100}, I::Text},
    };
    for (bool resizable : {true, false}) {
        ui::testing::Harness<Msg> h({210, 300}, [&] { return framed(std::make_shared<ProbeLog>(), resizable); });
        for (const auto& [p, want] : cases) {
            h.move_to(p);
            EXPECT_EQ(h.interaction(), want) << p;
        }
    }
}

TEST(WindowBorder, ThreeRingsAndPaddingFour) {
    for (float scale : {1.0f, 2.0f}) {
        auto log = std::make_shared<ProbeLog>();
        ui::testing::Harness<Msg> h({10, 9}, [&] { return framed(log, true); }, scale);
        // A padding of 4 on each side leaves 10 - 8 = 2 by 9 - 8 = 1 for the content, at either
        // scale.
        EXPECT_EQ(h.layout().children[0].bounds, (ui::Rectangle{4, 4, 2, 1}));
        Pixels want({10, 9}, scale, kWhite);
        // The rings take three of the four padding pixels; the fourth is the margin around the 2
        // by 1 content, which is why the dotted area is 4 by 3. In the two outer rings the darker
        // right and bottom sides own the corners they share with the lighter ones.
        want.map({0, 0},
                 {
                     "fffffffffB",
                     "fWWWWWWWSB",
                     "fWffffffSB",
                     "fWf....fSB",
                     "fWf....fSB",
                     "fWf....fSB",
                     "fWffffffSB",
                     "fSSSSSSSSB",
                     "BBBBBBBBBB",
                 },
                 {{'f', kFace}, {'W', kWhite}, {'S', kShadow}, {'B', kBlack}});
        EXPECT_TRUE(want.matches(frame(h))) << "scale " << scale;
    }
}

}  // namespace
