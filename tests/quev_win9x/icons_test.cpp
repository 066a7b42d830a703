/*
 * Checks the two kinds of small picture the widgets use: Chevron, drawn as pixel triangles, and
 * Icon, a glyph of an icon font drawn on a canvas. Chevron is tested by exact pixel maps and by
 * calling its layout directly. Icon is tested by its index table, by the list of texts the harness
 * records, and then by colour, because exact pixels of a smoothed glyph are not compared.
 */
#include "support.hpp"

#include <quev_win9x/icons.hpp>

namespace {

using namespace win9x_test;
using quev_win9x::ArrowDirection;
using quev_win9x::Chevron;
using ui::Color;
using ui::Element;
using Msg = std::string;

TEST(Chevron, PointsTheWayOfItsDirection) {
    struct Case {
        ArrowDirection direction;
        std::vector<std::string> rows;  // from (7, 7); the chevron's box starts at (10, 10)
    };
    // The maps start three pixels above and to the left of the box because the triangles may leave
    // it. Box pixel (0, 0) is row 3, column 3, so Right spans y 7 to 13 and begins above the box,
    // and Up reaches left to x 7. Left draws nothing, so its window stays white.
    const std::vector<Case> cases{
        {ArrowDirection::Right,  // a collapsed group
         {".....X....", ".....XX...", ".....XXX..", ".....XXXX.", ".....XXX..", ".....XX...", ".....X...."}},
        {ArrowDirection::Down,  // an expanded group
         {"", "", "", "...XXXXXXX", "....XXXXX.", ".....XXX..", "......X..."}},
        {ArrowDirection::Up, {"", "", "", "...X......", "..XXX.....", ".XXXXX....", "XXXXXXX..."}},
        {ArrowDirection::Left, {}},
    };
    for (const auto& c : cases) {
        for (float scale : {1.0f, 2.0f}) {
            ui::testing::Harness<Msg> h(
                {24, 24},
                [&] {
                    return Element<Msg>(
                        ui::container<Msg>(Chevron<Msg>(ui::Length::fixed(7), ui::Length::fixed(7), c.direction))
                            .padding({10, 0, 0, 10}));
                },
                scale);
            // The layout keeps to 7 x 7 even where the drawing sticks out.
            EXPECT_EQ(h.layout().children[0].bounds, (ui::Rectangle{10, 10, 7, 7}));
            Pixels want({24, 24}, scale, kWhite);
            want.map({7, 7}, c.rows, {{'X', kBlack}});
            EXPECT_TRUE(want.matches(frame(h))) << "direction " << static_cast<int>(c.direction) << " scale " << scale;
        }
    }
}

TEST(Chevron, LeafOfSevenSquareClampedToTheLimits) {
    // The limits are a smallest and a largest size. 7 x 7 is kept when it fits, cut to 3 x 5 by
    // the second pair and raised to 10 x 9 by the third.
    const std::vector<std::pair<ui::Limits, ui::Size>> cases{
        {ui::Limits(ui::Size::zero(), {100, 100}), {7, 7}},
        {ui::Limits(ui::Size::zero(), {3, 5}), {3, 5}},
        {ui::Limits({10, 9}, {20, 20}), {10, 9}},
    };
    for (const auto& [limits, size] : cases) {
        // Fill is passed for both lengths, yet the first case still expects 7 x 7 out of 100 x
        // 100: the lengths do not stretch the chevron.
        Chevron<Msg> c(ui::Length::fill(), ui::Length::fill(), ArrowDirection::Down);
        // layout is called without a harness here, so the test supplies the state tree and
        // renderer itself.
        ui::widget::Tree tree(c);
        ui::PainterRenderer r;
        const ui::Node n = c.layout(tree, r, limits);
        EXPECT_EQ(n.size(), size);
        EXPECT_TRUE(n.children.empty());
    }
}

TEST(Icon, TableGivesTheGlyphsTheWindowsUse) {
    // An index without a glyph gives no value: 0, 81 right beside the valid 80, and one far too
    // large.
    const std::vector<std::pair<std::uint32_t, std::optional<char32_t>>> cases{
        {80, U'\uE14B'},  {269, U'\uE879'},  {284, U'\uE87D'},   {321, U'\uE153'},
        {691, U'\uE15E'}, {0, std::nullopt}, {81, std::nullopt}, {100000, std::nullopt},
    };
    for (const auto& [index, code] : cases) EXPECT_EQ(quev_win9x::icon_code_point(index), code) << index;
}

// The device pixels of `img` that have exactly colour `c`, as a box.
std::optional<QRect> box_of(const QImage& img, std::uint32_t c) {
    std::optional<QRect> box;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // Compares for equality, so edge pixels blended with the background do not count. If
            // nothing matches, the result is empty, not a zero-sized box.
            if (ui::testing::pixel(img, x, y) != c) continue;
            box = box ? box->united(QRect(x, y, 1, 1)) : QRect(x, y, 1, 1);
        }
    }
    return box;
}

TEST(Icon, ColouredOrEmbossedGrey) {
    ui::testing::load_fonts();
    const Color red = Color::hex(0xFF0000);
    struct Case {
        bool disabled;
        ui::Size canvas;
        // The text positions in drawing order; the canvas sits at (5, 5). A canvas with no width,
        // or only half a pixel high, must draw no text.
        std::vector<ui::Point> drawn_at;
    };
    const std::vector<Case> cases{
        {false, {10, 10}, {{5, 5}}},
        {true, {10, 10}, {{6, 6}, {5, 5}}},  // the white copy first, one pixel down and right
        {false, {0, 10}, {}},
        {true, {10, 0.5f}, {}},
    };
    for (const auto& c : cases) {
        ui::testing::Harness<Msg> h({20, 20}, [&] {
            return Element<Msg>(
                ui::container<Msg>(ui::Canvas<Msg>(quev_win9x::Icon(quev_win9x::icon::FAVORITE, red, c.disabled))
                                       .width(ui::Length::fixed(c.canvas.width))
                                       .height(ui::Length::fixed(c.canvas.height)))
                    .padding({5, 0, 0, 5}));
        });
        const auto texts = h.texts();
        // Has to stop the test on a mismatch, because the loop below indexes drawn_at by the
        // number of texts.
        ASSERT_EQ(texts.size(), c.drawn_at.size()) << c.canvas;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].text, "\uE87D");
            EXPECT_EQ(texts[i].bounds.position(), c.drawn_at[i]);
        }
        if (c.drawn_at.empty()) continue;
        const QImage img = frame(h, Color::hex(0xC0C0C0));
        // The white copy shows only where the grey glyph's edge lets it
        // through: look for pixels lighter than the face.
        bool lighter = false, reddish = false;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QColor p = img.pixelColor(x, y);
                // All three channels must exceed the face grey, so a red pixel does not pass as a
                // lighter one.
                lighter = lighter || (p.red() > 0xC0 && p.green() > 0xC0 && p.blue() > 0xC0);
                // The margin of 8 keeps small differences between the channels of a grey pixel
                // from counting as red.
                reddish = reddish || p.red() > p.green() + 8;
            }
        }
        // An enabled icon must contain pure red and no shadow grey, a disabled one the reverse.
        EXPECT_EQ(box_of(img, argb(red)).has_value(), !c.disabled);
        EXPECT_EQ(reddish, !c.disabled);
        EXPECT_EQ(box_of(img, kShadow).has_value(), c.disabled);
        EXPECT_EQ(lighter, c.disabled);
    }
}

}  // namespace
