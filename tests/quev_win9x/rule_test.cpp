/*
 * Draws a horizontal rule with rule_style inside a container filled by container_border, and
 * compares the pixels at two scales.
 */
#include "support.hpp"

#include <quev_win9x/container_border.hpp>
#include <quev_win9x/rule.hpp>

#include <ui/widgets/flex.hpp>

namespace {

using namespace win9x_test;
using ui::Color;
using ui::Element;
using Msg = std::string;

TEST(RuleStyle, FullLengthSquareLineOnWholePixels) {
    const Color line = Color::hex(0x808080), back = Color::hex(0x00FF00);
    for (float scale : {1.0f, 2.0f}) {
        ui::testing::Harness<Msg> h(
            {20, 10},
            [&] {
                return Element<Msg>(ui::container<Msg>(ui::Rule<Msg>::horizontal(1).style(quev_win9x::rule_style(line)))
                                        .padding({3, 0, 0, 0})
                                        .style(quev_win9x::container_border(back)));
            },
            scale);
        Pixels want({20, 10}, scale, kWhite);
        // Padding of 3 plus the 1-pixel rule makes the container 4 high. The line comes second,
        // over the background, and runs the full 20 pixels with no gap or rounding at its ends.
        want.fill({0, 0, 20, 4}, back).fill({0, 3, 20, 1}, line);
        EXPECT_TRUE(want.matches(frame(h))) << "scale " << scale;
    }
}

}  // namespace
