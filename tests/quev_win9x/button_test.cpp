/*
 * Drives Button, ToggleButton and text_button through a test harness and checks three results of
 * each input: the messages published, whether the event was captured, and the pixels drawn. Most
 * tests are tables of scripts. play sends one Step at a time through run, rebuilds the view, then
 * compares the next frame with the picture expected builds by hand. The harness keeps the cursor
 * position and the widget state between steps, so the steps of a script depend on their order: a
 * press lands wherever the last move left the cursor. The remaining tests cover redraw requests,
 * events handed to the content, and the layout and label of text_button.
 */
#include "support.hpp"

#include <quev_win9x/button.hpp>
#include <quev_win9x/colors.hpp>
#include <quev_win9x/toggle_button.hpp>

#include <ui/widgets/container.hpp>

namespace {

using namespace win9x_test;
using quev_win9x::Button;
using quev_win9x::Status;
using quev_win9x::ToggleButton;
using ui::Element;
using ui::Point;
using Msg = std::string;
using Msgs = std::vector<Msg>;
namespace color = quev_win9x::color;

// The bevel a frame shows: the button's own borders, raised or pressed.
enum class Look { Own, Raised, Pressed };

// Each side has a single colour, so every loop in expected runs once for this look and draws a
// frame one pixel thick.
const quev_win9x::Borders own{{ui::Color::hex(0xFF0000)},
                              {ui::Color::hex(0xFF0000)},
                              {ui::Color::hex(0xFF0000)},
                              {ui::Color::hex(0xFF0000)}};

// The button's 20 x 10 frame at (5, 5) in a 40 x 20 window.
Pixels expected(Look look, float scale = 1) {
    // The fills below run top, right, bottom, left, and a later fill overwrites an earlier one.
    // That order decides which side owns each corner, so it must not be changed.
    Pixels want({40, 20}, scale, kFace);
    const quev_win9x::Borders b = look == Look::Own      ? own
                                  : look == Look::Raised ? quev_win9x::raised()
                                                         : quev_win9x::pressed();
    // Drawn as the tables say, side by side, outermost line first.
    for (std::size_t i = 0; i < b.top.size(); ++i) {
        const float n = static_cast<float>(i);
        want.fill({5 + n, 5 + n, 20 - 2 * n, 1}, argb(b.top[i]));
    }
    for (std::size_t i = 0; i < b.right.size(); ++i) {
        const float n = static_cast<float>(i);
        // 24 is the frame's last column, 5 + 20 - 1. This fill takes the top right corner from the
        // top line.
        want.fill({24 - n, 5 + n, 1, 10 - 2 * n}, argb(b.right[i]));
    }
    for (std::size_t i = 0; i < b.bottom.size(); ++i) {
        const float n = static_cast<float>(i);
        // 14 is the frame's last row, 5 + 10 - 1. The bottom line takes the bottom right corner
        // from the right one.
        want.fill({5 + n, 14 - n, 20 - 2 * n, 1}, argb(b.bottom[i]));
    }
    for (std::size_t i = 0; i < b.left.size(); ++i) {
        const float n = static_cast<float>(i);
        want.fill({5 + n, 5 + n, 1, 9 - 2 * n}, argb(b.left[i]));
    }
    return want;
}

// Padding runs top, right, bottom, left, so 5 above and 5 to the left put the button at (5, 5),
// where expected draws its frame.
template <class W>
Element<Msg> placed(W button) {
    return ui::container<Msg>(Element<Msg>(std::move(button))).padding({5, 0, 0, 5});
}

// One step of a mouse script and what it must lead to.
struct Step {
    enum Kind { Move, Press, Release, RightPress, Finger, Key } kind;
    // Read for Move and Finger alone; the other kinds ignore it, which is why the scripts leave it
    // empty for them.
    Point at{};
    // Compared as a whole list, so an empty one demands that the step publishes nothing.
    Msgs published{};
    bool captured = false;
    Look look = Look::Own;  // at the next frame
};

// Turns a step into one harness call and returns the messages that call published.
std::vector<Msg> run(ui::testing::Harness<Msg>& h, const Step& s) {
    switch (s.kind) {
        case Step::Move: return h.move_to(s.at);
        case Step::Press: return h.press();
        case Step::Release: return h.release();
        case Step::RightPress: return h.press(ui::mouse::Button::Right);
        case Step::Finger: return h.send(ui::touch::FingerPressed{0, s.at});
        case Step::Key: return h.send(ui::keyboard::KeyPressed{ui::keyboard::Named::Enter});
    }
    // Reached only if kind holds none of the listed values; it gives the function a result on that
    // path too.
    return {};
}

// The status is read straight after the event, before the rebuild and the frame, so it belongs to
// the step itself. The step number in each failure text counts from 0.
void play(ui::testing::Harness<Msg>& h, const char* name, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& step = steps[i];
        EXPECT_EQ(run(h, step), step.published) << name << ", step " << i;
        EXPECT_EQ(h.last_status() == ui::event::Status::Captured, step.captured) << name << ", step " << i;
        h.rebuild();  // as after every update; the press survives in the widget tree
        // expected starts from a window filled with kFace, so the frame is cleared to the face
        // grey to match around the button.
        EXPECT_TRUE(expected(step.look).matches(frame(h, ui::Color::hex(0xC0C0C0)))) << name << ", step " << i;
    }
}

// The button covers x 5 to 25 and y 5 to 15, so the first point is inside it and the second is
// outside but still within the window.
constexpr Point on{10, 8}, off{30, 17};

// The scripts cover each combination of the two messages. A press that began on the button keeps
// the pressed look while the cursor is elsewhere, and its release still publishes, even off the
// button. A release without such a press publishes nothing.
TEST(Button, MouseScripts) {
    struct Script {
        const char* name;
        // No value means the setter is not called at all. With both absent the button counts as
        // disabled.
        std::optional<Msg> on_press;
        std::optional<Msg> on_release;
        std::vector<Step> steps;
    };
    const std::vector<Script> scripts{
        {"press, drag off, release",
         "down",
         "up",
         {{Step::Move, on, {}, false, Look::Raised},
          {Step::Press, {}, {"down"}, true, Look::Pressed},
          {Step::Move, off, {}, false, Look::Pressed},
          {Step::Release, {}, {"up"}, true, Look::Own}}},
        {"press outside, release inside",
         "down",
         "up",
         {{Step::Move, off, {}, false, Look::Own},
          {Step::Press, {}, {}, false, Look::Own},
          {Step::Move, on, {}, false, Look::Raised},
          {Step::Release, {}, {}, false, Look::Raised}}},
        {"only on_release still captures the press",
         std::nullopt,
         "up",
         {{Step::Move, on, {}, false, Look::Raised},
          {Step::Press, {}, {}, true, Look::Pressed},
          {Step::Release, {}, {"up"}, true, Look::Raised}}},
        {"only on_press",
         "down",
         std::nullopt,
         {{Step::Move, on, {}, false, Look::Raised},
          {Step::Press, {}, {"down"}, true, Look::Pressed},
          {Step::Release, {}, {}, true, Look::Raised}}},
        {"no messages: disabled, never captures, own borders",
         std::nullopt,
         std::nullopt,
         {{Step::Move, on, {}, false, Look::Own},
          {Step::Press, {}, {}, false, Look::Own},
          {Step::Release, {}, {}, false, Look::Own}}},
        {"other buttons, fingers and keys do nothing",
         "down",
         "up",
         {{Step::Move, on, {}, false, Look::Raised},
          {Step::RightPress, {}, {}, false, Look::Raised},
          {Step::Finger, on, {}, false, Look::Raised},
          {Step::Key, {}, {}, false, Look::Raised}}},
    };
    for (const auto& script : scripts) {
        // The lambda is the view, and rebuilding makes a new button from it. A pressed look that
        // outlasts the rebuild in play therefore cannot come from the button object. The probe's
        // log is a throwaway here, as nothing reads it.
        ui::testing::Harness<Msg> h({40, 20}, [&] {
            auto b = Button<Msg>(Probe<Msg>({20, 10}, std::make_shared<ProbeLog>())).borders(own);
            if (script.on_press && script.on_release) {
                return placed(std::move(b).on_press(*script.on_press).on_release(*script.on_release));
            }
            if (script.on_press) return placed(std::move(b).on_press(*script.on_press));
            if (script.on_release) return placed(std::move(b).on_release(*script.on_release));
            return placed(std::move(b));
        });
        // Before any event even an enabled button shows its own borders; raised and pressed looks
        // need input first.
        EXPECT_TRUE(expected(Look::Own).matches(h.render(ui::Color::hex(0xC0C0C0)))) << script.name << ": fresh";
        play(h, script.name, script.steps);
    }
}

TEST(Button, AsksForARedrawOnlyWhenItsLookChanges) {
    ui::testing::Harness<Msg> h({40, 20}, [] {
        return placed(Button<Msg>(Probe<Msg>({20, 10}, std::make_shared<ProbeLog>())).on_press("down"));
    });
    // Lets the button record the look it was drawn with. Clearing the requests afterwards means
    // that whatever is found below was caused by the moves.
    h.send(ui::window::RedrawRequested{});
    h.clear_requests();
    // Outside the button the look stays the idle one, so no redraw is asked for.
    h.move_to(off);
    EXPECT_EQ(h.redraw_request().kind, ui::RedrawRequest::Kind::Wait);
    h.move_to(on);
    EXPECT_EQ(h.redraw_request().kind, ui::RedrawRequest::Kind::NextFrame);
    // Records the hovered look as the new one to compare with; the one-pixel move that follows
    // stays on the button and changes nothing.
    h.send(ui::window::RedrawRequested{});
    h.clear_requests();
    h.move_to({on.x + 1, on.y});
    EXPECT_EQ(h.redraw_request().kind, ui::RedrawRequest::Kind::Wait);
}

TEST(Button, ContentGetsEveryEventAndDecidesTheCursor) {
    auto log = std::make_shared<ProbeLog>();
    // The third option makes the probe capture events, and the fourth is the cursor shape it asks
    // for.
    Probe<Msg>::Options o{{20, 10}, log, true, ui::mouse::Interaction::Pointer};
    ui::testing::Harness<Msg> h({40, 20}, [&] { return placed(Button<Msg>(Probe<Msg>(o))); });
    // Disabled, yet the content captures: the frame passes that on.
    h.move_to(on);
    EXPECT_EQ(h.press(), Msgs{});
    EXPECT_EQ(h.last_status(), ui::event::Status::Captured);
    // Exactly one press: the button must hand the event on, and must not hand it on twice.
    EXPECT_EQ(count<ui::mouse::ButtonPressed>(*log), 1u);
    EXPECT_EQ(h.interaction(), ui::mouse::Interaction::Pointer);
}

// Unlike Button, a toggle publishes on the press, by mouse or finger, and leaves the release
// uncaptured. Its look follows the toggled flag first and hovering second.
TEST(ToggleButton, ScriptsAndLooks) {
    struct Script {
        const char* name;
        bool toggled;
        bool enabled;
        std::vector<Step> steps;
    };
    const std::vector<Script> scripts{
        {"off: hover raises, a click sends on",
         false,
         true,
         {{Step::Move, off, {}, false, Look::Own},
          {Step::Move, on, {}, false, Look::Raised},
          {Step::Press, {}, {"on"}, true, Look::Raised},
          {Step::Release, {}, {}, false, Look::Raised},
          {Step::Finger, on, {"on"}, true, Look::Raised},
          {Step::RightPress, {}, {}, false, Look::Raised}}},
        {"on: pressed hovered or not, a click sends off",
         true,
         true,
         {{Step::Move, off, {}, false, Look::Pressed},
          {Step::Move, on, {}, false, Look::Pressed},
          {Step::Press, {}, {"off"}, true, Look::Pressed}}},
        {"a press outside does nothing",
         false,
         true,
         {{Step::Move, off, {}, false, Look::Own}, {Step::Press, {}, {}, false, Look::Own}}},
        {"without on_toggle: own borders even when on",
         true,
         false,
         {{Step::Move, on, {}, false, Look::Own}, {Step::Press, {}, {}, false, Look::Own}}},
    };
    for (const auto& script : scripts) {
        ui::testing::Harness<Msg> h({40, 20}, [&] {
            // The flag comes from the script and is not updated by the message, so an "off" button
            // that has just sent "on" is still off after the rebuild. That is why the later finger
            // press sends "on" again.
            auto t = ToggleButton<Msg>(Probe<Msg>({20, 10}, std::make_shared<ProbeLog>()))
                         .borders(own)
                         .is_toggled(script.toggled);
            if (!script.enabled) return placed(std::move(t));
            // The callback receives the state to switch to, the opposite of the current one: a
            // button that is off passes true and publishes "on".
            return placed(std::move(t).on_toggle([](bool v) { return Msg(v ? "on" : "off"); }));
        });
        play(h, script.name, script.steps);
    }
}

TEST(TextButton, SizedLabelledAndIdleWhenHovered) {
    ui::testing::load_fonts();
    for (float scale : {1.0f, 2.0f}) {
        ui::testing::Harness<Msg> h(
            {100, 40}, [] { return Element<Msg>(quev_win9x::text_button<Msg>("OK").on_release("ok")); }, scale);
        EXPECT_EQ(h.layout().bounds, (ui::Rectangle{0, 0, 72, 23}));
        const auto label = h.find_text("OK");
        // Stops the test here if the label is missing, since the next lines dereference it.
        ASSERT_TRUE(label);
        // The centre of the 72 x 23 button is (36, 11.5); one pixel of slack allows for the font's
        // own measurements.
        EXPECT_NEAR(label->center().x, 36, 1);
        EXPECT_NEAR(label->center().y, 11.5, 1);

        // The first point is outside the 72 x 23 button and the second inside, so equal images
        // mean that hovering changes no pixel.
        h.move_to({90, 30});
        const QImage idle = frame(h);
        h.move_to({36, 11});
        const QImage hovered = frame(h);
        EXPECT_EQ(idle, hovered) << "scale " << scale;
        Pixels bevel({100, 40}, scale, kWhite);
        // The order settles the corners again: black covers the right and bottom edges, and the
        // white left line is 22 high, not 23, so the bottom left pixel stays black.
        bevel.fill({0, 0, 72, 1}, kWhite)
            .fill({71, 0, 1, 23}, kBlack)
            .fill({70, 1, 1, 21}, kShadow)
            .fill({0, 22, 72, 1}, kBlack)
            .fill({1, 21, 70, 1}, kShadow)
            .fill({0, 0, 1, 22}, kWhite);
        // The label is the only thing inside the bevel; compare the frame.
        QImage outside = hovered.copy();
        // Blanks x 2 to 69 and y 2 to 20, scaled to device pixels: at scale 2 that is x 4 to 139
        // and y 4 to 41. The two outermost lines on each side stay untouched and are still
        // compared.
        for (int y = static_cast<int>(2 * scale); y < static_cast<int>(21 * scale); ++y) {
            for (int x = static_cast<int>(2 * scale); x < static_cast<int>(70 * scale); ++x) {
                outside.setPixel(x, y, kWhite);
            }
        }
        EXPECT_TRUE(bevel.matches(outside)) << "scale " << scale;
        EXPECT_EQ(h.click({36, 11}), Msgs{"ok"});
    }
}

}  // namespace
