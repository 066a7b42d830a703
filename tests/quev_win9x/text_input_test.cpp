/*
 * Checks the sunken text field: its geometry and edges, its placeholder and masking, and the
 * messages it sends. field() builds the widget around a value the caller fixes, so typing only
 * yields a message that carries the new string. frame() has to run before the normal look can be
 * expected, since the input draws as disabled until it has handled a redraw request.
 */
#include "support.hpp"

#include <quev_win9x/text_input.hpp>

namespace {

using namespace win9x_test;
using ui::Element;
using ui::Rectangle;
using Msg = std::string;
using Msgs = std::vector<Msg>;

Element<Msg> field(std::string placeholder, std::string value, std::optional<Msg> submit = std::nullopt,
                   bool secure = false) {
    return quev_win9x::text_input<Msg>(
        "name", std::move(placeholder), std::move(value), [](std::string s) { return "input " + s; }, std::move(submit),
        secure);
}

class TextField : public ::testing::Test {
protected:
    // Runs once before the first test of the class, so the fonts are loaded before a field is laid
    // out.
    static void SetUpTestSuite() { ui::testing::load_fonts(); }
};

TEST_F(TextField, TwentyThreeHighSunkenAndInsetFourFourFiveFour) {
    for (float scale : {1.0f, 2.0f}) {
        ui::testing::Harness<Msg> h({200, 60}, [] { return field("", ""); }, scale);
        const ui::Node& container = h.layout();
        EXPECT_EQ(container.bounds, (Rectangle{0, 0, 200, 23}));
        const ui::Node& bordered = container.children[0];
        EXPECT_EQ(bordered.bounds, (Rectangle{0, 0, 200, 23}));
        // The input keeps its own 13-pixel line within the 14 the inset leaves.
        EXPECT_EQ(bordered.children[0].bounds, (Rectangle{4, 4, 192, 13}));

        Pixels want({200, 60}, scale, 0xFF00FF00);
        // Edges overlap at the corners and the later fill wins: the right column turns the top
        // right corner white, and the left column stops one pixel short, so the bottom left corner
        // stays white.
        want.fill({0, 0, 200, 23}, kWhite)
            .fill({0, 0, 200, 1}, kShadow)
            .fill({1, 1, 198, 1}, kBlack)
            .fill({199, 0, 1, 23}, kWhite)
            .fill({198, 1, 1, 21}, kFace)
            .fill({0, 22, 200, 1}, kWhite)
            .fill({1, 21, 198, 1}, kFace)
            .fill({0, 0, 1, 22}, kShadow)
            .fill({1, 1, 1, 20}, kBlack);
        // Before the input has recorded a status it looks disabled.
        Pixels fresh = want;
        fresh.fill({4, 4, 192, 13}, 0xFFBFBFC0);
        // This render must come before frame(), which sends the redraw request that ends the
        // disabled look.
        EXPECT_TRUE(fresh.matches(h.render(ui::Color::hex(0x00FF00)))) << "scale " << scale;
        EXPECT_TRUE(want.matches(frame(h, ui::Color::hex(0x00FF00)))) << "scale " << scale;
    }
}

TEST_F(TextField, PlaceholderMaskingInputAndSubmit) {
    {
        ui::testing::Harness<Msg> h({200, 60}, [] { return field("Screen Name", ""); });
        frame(h);
        const auto texts = h.texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "Screen Name");
        EXPECT_GE(texts[0].bounds.x, 4);
        bool placeholder_grey = false;
        const QImage img = frame(h);
        for (int y = 4; y < 18; ++y) {
            // The border's own face-coloured lines at x 198 and y 21 lie outside this range, so
            // they cannot count as text.
            for (int x = 4; x < 100; ++x) placeholder_grey = placeholder_grey || ui::testing::pixel(img, x, y) == kFace;
        }
        EXPECT_TRUE(placeholder_grey);
    }
    {
        ui::testing::Harness<Msg> h({200, 60}, [] { return field("Password", "hunter22", std::nullopt, true); });
        for (const auto& t : h.texts()) EXPECT_EQ(t.text.find("hunter"), std::string::npos) << t.text;
    }
    for (const std::optional<Msg>& submit : {std::optional<Msg>{}, std::optional<Msg>{"submit"}}) {
        ui::testing::Harness<Msg> h({200, 60}, [&] { return field("", "ab", submit); });
        // The click gives focus, and x 100 lies beyond the short value, so the typed c goes to its
        // end.
        h.click({100, 11});
        EXPECT_EQ(h.send(ui::keyboard::KeyPressed{"c", "c", {}, {}, "c"}), Msgs{"input abc"});
        const auto enter = h.send(ui::keyboard::KeyPressed{ui::keyboard::Named::Enter, ui::keyboard::Named::Enter});
        EXPECT_EQ(enter, submit ? Msgs{*submit} : Msgs{});
    }
}

}  // namespace
