/*
 * Checks the parts of a scroll bar: ScrollButton, the arrow button, and ScrollBar, the checkered
 * track with its thumb. Pictures are compared pixel by pixel, and input is replayed from tables in
 * which each Act names the messages and the capture status it must produce. The bar scripts run
 * without a rebuild between acts, so each act continues from the value, modifiers and drag state
 * left by the one before. The step arithmetic behind locating, wheel and keys is also tested
 * directly.
 */
#include "support.hpp"

#include <quev_win9x/scroll_bar.hpp>

namespace {

using namespace win9x_test;
using quev_win9x::ArrowDirection;
using quev_win9x::ScrollBar;
using quev_win9x::ScrollButton;
using ui::Element;
using ui::Point;
using ui::Rectangle;

// ---- arrow buttons ----

using Msg = std::string;
using Msgs = std::vector<Msg>;

// Padding of 2 above and 3 to the left puts the 16 x 16 button at (3, 2). pressed is the look the
// view asks for, apart from any press made with the mouse.
Element<Msg> arrow(ArrowDirection d, bool pressed, std::optional<Msg> m = std::nullopt) {
    return ui::container<Msg>(ScrollButton<Msg>(std::move(m), {16, 16}, pressed, d)).padding({2, 0, 0, 3});
}

TEST(ScrollButton, RaisedOrFlatWithTheArrowMovedWhenPressed) {
    struct Case {
        ArrowDirection direction;
        bool pressed;
    };
    for (const Case c :
         {Case{ArrowDirection::Up, false}, Case{ArrowDirection::Down, false}, Case{ArrowDirection::Up, true},
          Case{ArrowDirection::Down, true}, Case{ArrowDirection::Left, false}, Case{ArrowDirection::Right, true}}) {
        for (float scale : {1.0f, 2.0f}) {
            ui::testing::Harness<Msg> h({24, 20}, [&] { return arrow(c.direction, c.pressed); }, scale);
            EXPECT_EQ(h.layout().children[0].bounds, (Rectangle{3, 2, 16, 16}));
            Pixels want({24, 20}, scale, kWhite);
            if (c.pressed) {
                // Pressed is flat: a one-pixel shadow ring around a plain face, with no light and
                // dark sides.
                want.fill({3, 2, 16, 16}, kShadow).fill({4, 3, 14, 14}, kFace);
            } else {
                raised_face(want, {3, 2, 16, 16});
            }
            // The pressed arrow moves by one pixel right and down.
            const Point at = c.pressed ? Point{4, 3} : Point{3, 2};
            // Left and Right have no arrow rows to add, so those buttons are expected to show a
            // bare face.
            if (c.direction == ArrowDirection::Up) up_rows(want, at);
            if (c.direction == ArrowDirection::Down) down_rows(want, at);
            // Not `frame`: the pressed look is the one the view passes in.
            EXPECT_TRUE(want.matches(h.render()))
                << "direction " << static_cast<int>(c.direction) << " pressed " << c.pressed << " scale " << scale;
        }
    }
}

TEST(ScrollButton, SendsOnReleaseAnywhereAfterAPressOnIt) {
    ui::testing::Harness<Msg> h({40, 40}, [] { return arrow(ArrowDirection::Up, false, "up"); });
    h.send(ui::window::RedrawRequested{});
    // Outside the button, so the press is ignored.
    h.move_to({30, 30});
    EXPECT_EQ(h.press(), Msgs{});
    EXPECT_EQ(h.last_status(), ui::event::Status::Ignored);
    EXPECT_EQ(h.release(), Msgs{}) << "a press elsewhere arms nothing";

    h.move_to({10, 10});
    // Drops the earlier requests, so the one found after the press was caused by it.
    h.clear_requests();
    EXPECT_EQ(h.press(), Msgs{}) << "nothing is sent on the press";
    EXPECT_EQ(h.last_status(), ui::event::Status::Captured);
    EXPECT_EQ(h.redraw_request().kind, ui::RedrawRequest::Kind::NextFrame);
    // The view passes pressed as false again, so the pressed picture expected below has to come
    // from state kept in the tree.
    h.rebuild();
    Pixels pressed({40, 40}, 1, kWhite);
    pressed.fill({3, 2, 16, 16}, kShadow).fill({4, 3, 14, 14}, kFace);
    up_rows(pressed, {4, 3});
    EXPECT_TRUE(pressed.matches(frame(h))) << "the pressed look is drawn from the tree";

    h.move_to({35, 35});
    // The cursor has left the button, but the press armed it, so the release still publishes and
    // is captured. That disarms it, and the second release sends nothing.
    EXPECT_EQ(h.release(), Msgs{"up"});
    EXPECT_EQ(h.last_status(), ui::event::Status::Captured);
    EXPECT_EQ(h.release(), Msgs{});
}

// ---- the bar ----

struct BarMsg {
    enum Kind { Change, Release } kind;
    float value = 0;
    friend bool operator==(const BarMsg& a, const BarMsg& b) {
        // Values are multiples of a step and can differ in the last float digits, hence the
        // tolerance. Release messages carry the default 0, so they compare equal.
        return a.kind == b.kind && std::abs(a.value - b.value) < 1e-6f;
    }
    // Lets the test library print a readable message when a comparison fails.
    friend std::ostream& operator<<(std::ostream& os, const BarMsg& m) {
        return os << (m.kind == Change ? "Change(" : "Release(") << m.value << ")";
    }
};
using BarMsgs = std::vector<BarMsg>;

struct BarSetup {
    // 33 steps of 0.015, so a single step lands exactly on 0.51 or 0.48.
    float value = 0.495f;
    float height = 100;
    std::optional<float> shift_step{};
    std::optional<float> default_value{};
    bool on_release = true;
};

// The range is 0 to 1. The optional settings are applied only when the setup has them, so leaving
// one empty tests the bar without it.
Element<BarMsg> bar(const BarSetup& s) {
    auto b = ScrollBar<float, BarMsg>(0.0f, 1.0f, s.value, [](float v) { return BarMsg{BarMsg::Change, v}; })
                 .step(0.015f)
                 .width(16)
                 .height(ui::Length::fixed(s.height));
    if (s.shift_step) b = std::move(b).shift_step(*s.shift_step);
    if (s.default_value) b = std::move(b).default_value(*s.default_value);
    if (s.on_release) b = std::move(b).on_release(BarMsg{BarMsg::Release});
    return ui::container<BarMsg>(std::move(b)).padding({10, 0, 0, 10});
}

Pixels bar_pixels(Rectangle b, float thumb_top, float scale, ui::Size window) {
    Pixels p(window, scale, kWhite);
    checkered_bar(p, b, thumb_top);
    return p;
}

TEST(ScrollBar, CheckerAndThumb) {
    struct Case {
        float value;
        float height;
        float thumb_top;
    };
    // The expected top is 10 + (1 - value) * (height - 40), as the thumb is 40 high and the bar
    // starts at y 10. For value 0.25 and height 61 the travel is 21, so the thumb starts 15.75
    // down, a fraction of a pixel.
    const std::vector<Case> cases{
        {1, 100, 10},     // the end at the top
        {0, 100, 70},     // the start at the bottom
        {0.5f, 100, 40},  // half of the 60 pixels of travel
        {0, 40, 10},      // no travel: the thumb covers the bar
        {1, 40, 10},      //
        {0.3f, 40, 10},   //
        {0.25f, 61, 10 + 15.75f},
    };
    for (const auto& c : cases) {
        for (float scale : {1.0f, 2.0f}) {
            ui::testing::Harness<BarMsg> h({30, 120}, [&] { return bar({c.value, c.height}); }, scale);
            EXPECT_EQ(h.layout().children[0].bounds, (Rectangle{10, 10, 16, c.height}));
            EXPECT_TRUE(bar_pixels({10, 10, 16, c.height}, c.thumb_top, scale, {30, 120}).matches(h.render()))
                << "value " << c.value << " height " << c.height << " scale " << scale;
        }
    }
}

struct Act {
    enum Kind { Move, Press, Release, Wheel, Key, Modifiers, Finger, FingerUp } kind;
    // Read by Move, Finger and FingerUp. Press, release and wheel act where the cursor already is,
    // so their scripts move it first.
    Point at{};
    float delta = 0;
    ui::keyboard::Key key{};
    ui::keyboard::Modifiers modifiers{};
    BarMsgs published{};
    // True by default, unlike in the button scripts, so an act that should be ignored has to say
    // false.
    bool captured = true;
};

// A Modifiers act only announces the keys held down; the wheel and press acts after it carry no
// modifiers and depend on the bar remembering them.
BarMsgs act(ui::testing::Harness<BarMsg>& h, const Act& a) {
    switch (a.kind) {
        case Act::Move: return h.move_to(a.at);
        case Act::Press: return h.press();
        case Act::Release: return h.release();
        case Act::Wheel: return h.send(ui::mouse::WheelScrolled{ui::mouse::ScrollDelta::lines(0, a.delta)});
        case Act::Key: return h.send(ui::keyboard::KeyPressed{a.key, a.key, {}, a.modifiers});
        case Act::Modifiers: return h.send(ui::keyboard::ModifiersChanged{a.modifiers});
        // The same finger number is used for the press and the lift, so both belong to one touch.
        case Act::Finger: return h.send(ui::touch::FingerPressed{1, a.at});
        case Act::FingerUp: return h.send(ui::touch::FingerLifted{1, a.at});
    }
    return {};
}

BarMsg change(float v) { return {BarMsg::Change, v}; }
const BarMsg released{BarMsg::Release};
constexpr Point middle{18, 60};  // half-way down the 100-pixel bar at (10, 10)
// Level with the middle but to the right of the bar, which ends at x 26.
constexpr Point outside{28, 60};

TEST(ScrollBar, PointerWheelAndKeys) {
    using K = ui::keyboard::Named;
    const ui::keyboard::Modifiers control{false, true, false, false}, shift{true, false, false, false}, none{};
    struct Script {
        const char* name;
        BarSetup setup;
        std::vector<Act> acts;
    };
    // A press at the middle is half-way: 0.5 / 0.015 is 33.3, rounded to 33 steps, 0.495. While
    // dragging, moves are captured even when the value stays the same and nothing is published.
    // One wheel event moves one step whatever its size, so -3 gives 0.48. With the shift step,
    // 0.495 rounds to 5 steps of 0.1 and one more makes 0.6; without it, 0.5 rounds to 33 steps of
    // 0.015 and goes up to 0.51.
    const std::vector<Script> scripts{
        {"locate and drag",
         {0.8f},
         {{Act::Move, middle, 0, {}, {}, {}, false},
          {Act::Press, {}, 0, {}, {}, {change(0.495f)}},
          {Act::Move, {18, 5}, 0, {}, {}, {change(1)}},
          {Act::Move, {18, 10}, 0, {}, {}, {}},  // the top edge is the end too
          {Act::Move, {18, 200}, 0, {}, {}, {change(0)}},
          {Act::Move, {18, 110}, 0, {}, {}, {}},  // the bottom edge is the start
          {Act::Move, {18, 35}, 0, {}, {}, {change(0.75f)}},
          {Act::Release, {}, 0, {}, {}, {released}},
          {Act::Move, {18, 90}, 0, {}, {}, {}, false},
          {Act::Release, {}, 0, {}, {}, {}, false}}},
        {"drag by finger, no release message",
         {0.8f, 100, {}, {}, false},
         {{Act::Finger, middle, 0, {}, {}, {change(0.495f)}},
          {Act::FingerUp, middle, 0, {}, {}, {}},
          {Act::Move, {18, 5}, 0, {}, {}, {}, false}}},
        {"a press off the bar does nothing",
         {},
         {{Act::Move, outside, 0, {}, {}, {}, false}, {Act::Press, {}, 0, {}, {}, {}, false}}},
        {"wheel steps over the bar",
         {},
         {{Act::Move, middle, 0, {}, {}, {}, false},
          {Act::Wheel, {}, 1, {}, {}, {change(0.51f)}},
          {Act::Wheel, {}, -1, {}, {}, {change(0.495f)}},
          {Act::Wheel, {}, -3, {}, {}, {change(0.48f)}},
          {Act::Wheel, {}, 0, {}, {}, {}},
          {Act::Move, outside, 0, {}, {}, {}, false},
          {Act::Wheel, {}, 1, {}, {}, {}, false}}},
        {"wheel at the ends changes nothing",
         {1},
         {{Act::Move, middle, 0, {}, {}, {}, false}, {Act::Wheel, {}, 1, {}, {}, {}}}},
        {"arrow keys over the bar; other keys are swallowed",
         {},
         {{Act::Move, middle, 0, {}, {}, {}, false},
          {Act::Key, {}, 0, K::ArrowUp, {}, {change(0.51f)}},
          {Act::Key, {}, 0, K::ArrowDown, {}, {change(0.495f)}},
          {Act::Key, {}, 0, "a", {}, {}},
          {Act::Move, outside, 0, {}, {}, {}, false},
          {Act::Key, {}, 0, K::ArrowUp, {}, {}, false}}},
        {"shift uses the shift step",
         {0.495f, 100, 0.1f},
         {{Act::Move, middle, 0, {}, {}, {}, false},
          {Act::Modifiers, {}, 0, {}, shift, {}, false},
          {Act::Wheel, {}, 1, {}, {}, {change(0.6f)}},
          {Act::Press, {}, 0, {}, {}, {change(0.5f)}},
          {Act::Release, {}, 0, {}, {}, {released}},
          {Act::Modifiers, {}, 0, {}, none, {}, false},
          {Act::Wheel, {}, 1, {}, {}, {change(0.51f)}}}},
        {"control-click restores the default and starts no drag",
         {0.495f, 100, {}, 0.25f},
         {{Act::Move, middle, 0, {}, {}, {}, false},
          {Act::Modifiers, {}, 0, {}, control, {}, false},
          {Act::Press, {}, 0, {}, {}, {change(0.25f)}},
          {Act::Move, {18, 5}, 0, {}, {}, {}, false},
          {Act::Release, {}, 0, {}, {}, {}, false}}},
        {"control-click without a default",
         {},
         {{Act::Move, middle, 0, {}, {}, {}, false},
          {Act::Modifiers, {}, 0, {}, control, {}, false},
          {Act::Press, {}, 0, {}, {}, {}},
          {Act::Move, {18, 5}, 0, {}, {}, {}, false}}},
    };
    for (const auto& s : scripts) {
        // The view keeps the value from the setup and the loop never rebuilds it, so the bar
        // itself must carry the new value from act to act.
        ui::testing::Harness<BarMsg> h({30, 120}, [&] { return bar(s.setup); });
        for (std::size_t i = 0; i < s.acts.size(); ++i) {
            EXPECT_EQ(act(h, s.acts[i]), s.acts[i].published) << s.name << ", step " << i;
            EXPECT_EQ(h.last_status() == ui::event::Status::Captured, s.acts[i].captured) << s.name << ", step " << i;
        }
    }
}

TEST(ScrollBar, LocateArithmetic) {
    namespace sb = quev_win9x::scroll_bar;
    const Rectangle b{0, 0, 16, 100};
    EXPECT_DOUBLE_EQ(sb::locate(0, 1, 0.015, b, 50), 33 * 0.015);
    // 1 is not a multiple of 0.015, as 67 steps would give 1.005; the top must still give exactly
    // the end.
    EXPECT_DOUBLE_EQ(sb::locate(0, 1, 0.015, b, 0), 1);
    EXPECT_DOUBLE_EQ(sb::locate(0, 1, 0.015, b, 100), 0);
    EXPECT_DOUBLE_EQ(sb::locate(0, 1, 0.015, b, 99.9f), 0);      // 0.001 rounds to 0 steps
    EXPECT_DOUBLE_EQ(sb::locate(0, 1, 0.015, b, 0.1f), 1);       // 0.999 rounds up past the end: capped
    EXPECT_DOUBLE_EQ(sb::locate(0.25, 1.25, 0.5, b, 50), 0.75);  // 0.5 is one step, plus the start
    // Ties go away from zero: 0.0075 is half a step.
    EXPECT_DOUBLE_EQ(sb::increment(0.0075, 0.015, 1), 2 * 0.015);
    // Half a step rounds up to one, and one less is 0.
    EXPECT_DOUBLE_EQ(sb::decrement(0.0075, 0.015, 0), 0);
    // One step below the start would be negative, so it is held at the lower limit.
    EXPECT_DOUBLE_EQ(sb::decrement(0.0, 0.015, 0), 0);
    // 0.999 rounds to 67 steps; one more would be 1.02, which is capped at 1.
    EXPECT_DOUBLE_EQ(sb::increment(0.999, 0.015, 1), 1);
}

TEST(ScrollBar, RedrawsOnStatusChangesOnceTheStatusIsKnown) {
    ui::testing::Harness<BarMsg> h({30, 120}, [] { return bar({}); });
    // No redraw event has come yet, so the bar has no earlier status to compare the hover with.
    h.move_to(middle);
    EXPECT_EQ(h.redraw_request().kind, ui::RedrawRequest::Kind::Wait) << "nothing stored yet";
    // Stores the hovered status; the requests are then cleared so the moves below can be judged
    // alone.
    h.send(ui::window::RedrawRequested{});
    h.clear_requests();
    // Another point on the bar, so the status stays hovered; the move to outside after it does
    // change it.
    h.move_to({18, 70});
    EXPECT_EQ(h.redraw_request().kind, ui::RedrawRequest::Kind::Wait);
    h.move_to(outside);
    EXPECT_EQ(h.redraw_request().kind, ui::RedrawRequest::Kind::NextFrame);
}

}  // namespace
