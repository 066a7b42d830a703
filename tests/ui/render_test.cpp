/*
 * Draws small scenes through the renderer into a QImage and checks the resulting device pixels. A
 * test hands draw a callback, which goes into a Painter filling a Harness window of a given scale,
 * and the window is rendered over white, so a pixel that nothing touched reads as white. Callbacks
 * work in logical coordinates while the expectations are in device pixels, which is why positions
 * are multiplied by the scale. The quad tests look at exact pixels; the text tests search for ink
 * and compare it with the measured paragraph.
 */
#include "ink.hpp"

#include <ui/print.hpp>
#include <ui/testing.hpp>
#include <ui/widgets.hpp>

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using ui::Color;
using ui::Rectangle;
using ui::testing::pixel;

struct Msg {};

// A widget drawing whatever a test hands it.
class Painter final : public ui::Widget<Msg> {
public:
    explicit Painter(std::function<void(ui::Renderer&)> f) : f_(std::move(f)) {}
    ui::Sizing size() const override { return {ui::Length::fill(), ui::Length::fill()}; }
    // Takes all the room offered. draw ignores the layout it is given, so the callback's
    // coordinates are the renderer's own.
    ui::Node layout(ui::widget::Tree&, ui::Renderer&, const ui::Limits& l) override { return ui::Node(l.max()); }
    void draw(const ui::widget::Tree&, ui::Renderer& r, const ui::Theme&, const ui::Style&, ui::Layout,
              ui::mouse::Cursor, const Rectangle&) const override {
        f_(r);
    }

private:
    std::function<void(ui::Renderer&)> f_;
};

// `size` is logical: {4, 50} at scale 2 gives an image 100 rows high. The view lambda copies `f`
// into a new Painter on each call, so the harness may build the view more than once.
QImage draw(float scale, ui::Size size, std::function<void(ui::Renderer&)> f) {
    ui::testing::Harness<Msg> h(size, [&] { return ui::Element<Msg>(Painter(f)); }, scale);
    return h.render(Color::white());
}

// Laid out as 0xAARRGGBB and fully opaque, the form in which pixel() results are compared.
constexpr std::uint32_t white = 0xFFFFFFFF, black = 0xFF000000, red = 0xFFFF0000, grey = 0xFF808080;

// Every device pixel inside `r` has colour `c`.
::testing::AssertionResult filled(const QImage& img, QRect r, std::uint32_t c) {
    // QRect::bottom() and right() name the last row and column inside, hence <=. A rectangle of
    // height 2 at row 6 checks rows 6 and 7; an empty one checks nothing and passes.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (pixel(img, x, y) != c) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex << pixel(img, x, y) << ", not " << c;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The parameter is the scale. It has to be a whole number, because the tests cast it to int to
// work out device pixels.
class Quads : public ::testing::TestWithParam<float> {};

TEST_P(Quads, SnappedQuadCoversExactDevicePixels) {
    const float s = GetParam();
    const auto img = draw(s, {20, 20}, [](ui::Renderer& r) { r.fill_quad({{2, 3, 5, 1}, {}, true}, Color::black()); });
    const int k = static_cast<int>(s);
    // At scale 2 the quad covers columns 4 to 13 and rows 6 to 7. The white checks below take the
    // pixels touching it: column 3, column 14 and row 8.
    EXPECT_TRUE(filled(img, QRect(2 * k, 3 * k, 5 * k, 1 * k), black));
    EXPECT_EQ(pixel(img, 2 * k - 1, 3 * k), white);
    EXPECT_EQ(pixel(img, 7 * k, 3 * k), white);
    EXPECT_EQ(pixel(img, 2 * k, 4 * k), white);
}

TEST_P(Quads, BorderIsDrawnInsideTheBounds) {
    const float s = GetParam();
    const auto img = draw(s, {20, 20}, [](ui::Renderer& r) {
        // The quad spans columns 2 to 11 and rows 2 to 9 in logical pixels. A border of 1 drawn
        // inwards leaves 3 to 10 by 3 to 8 for the fill, and column 12 stays white; a border
        // centred on the edge would spill into it.
        r.fill_quad({{2, 2, 10, 8}, {Color::hex(0x808080), 1, {}}, true}, Color::hex(0xFF0000));
    });
    const int k = static_cast<int>(s);
    EXPECT_TRUE(filled(img, QRect(2 * k, 2 * k, 10 * k, k), grey));    // top edge
    EXPECT_TRUE(filled(img, QRect(2 * k, 9 * k, 10 * k, k), grey));    // bottom edge
    EXPECT_TRUE(filled(img, QRect(11 * k, 2 * k, k, 8 * k), grey));    // right edge
    EXPECT_TRUE(filled(img, QRect(3 * k, 3 * k, 8 * k, 6 * k), red));  // inside
    EXPECT_EQ(pixel(img, 12 * k, 5 * k), white);
}

TEST_P(Quads, RoundedCornersLeaveTheCornerPixelsOut) {
    const float s = GetParam();
    const auto img = draw(s, {20, 20}, [](ui::Renderer& r) {
        r.fill_quad({{0, 0, 12, 12}, {Color::black(), 1, 4}, true}, Color::hex(0xFF0000));
    });
    const int k = static_cast<int>(s);
    // With radius 4 the arc's centre is (4, 4). The corner pixel's centre (0.5, 0.5) is about 4.95
    // away, so it lies wholly or mostly outside the curve; at scale 2 the gap is wider still.
    EXPECT_EQ(pixel(img, 0, 0), white);  // cut off by the radius
    EXPECT_EQ(pixel(img, 12 * k - 1, 12 * k - 1), white);
    // The arcs end at 4 and begin again at 8, so 6 is on the straight part of the edge.
    EXPECT_EQ(pixel(img, 6 * k, 0), black);  // the border along the straight edge
    EXPECT_EQ(pixel(img, 0, 6 * k), black);
    EXPECT_TRUE(filled(img, QRect(4 * k, 4 * k, 4 * k, 4 * k), red));
}

// Runs every Quads test once at each scale, as Render/Quads.<name>/0 and /1.
INSTANTIATE_TEST_SUITE_P(Render, Quads, ::testing::Values(1.0f, 2.0f));

TEST(Render, SnappingRoundsFractionalEdgesAtScale) {
    // At 1.5, a quad at 1 logical pixel lands at device pixel 1.5: snapped it
    // becomes whole pixels 2..3 with no half-covered neighbours.
    const auto img =
        draw(1.5f, {10, 10}, [](ui::Renderer& r) { r.fill_quad({{1, 1, 1, 1}, {}, true}, Color::black()); });
    // Position and size are each 1 * 1.5 = 1.5 and each round to 2, giving pixels 2 and 3.
    // Rounding the far edge, 2 * 1.5 = 3, instead of the size would leave a single pixel.
    EXPECT_TRUE(filled(img, QRect(2, 2, 2, 2), black));
    EXPECT_EQ(pixel(img, 1, 2), white);
    EXPECT_EQ(pixel(img, 4, 2), white);
}

TEST(Render, HorizontalGradientRunsLeftToRight) {
    ui::Gradient g;
    g.angle = static_cast<float>(M_PI / 2);
    g.add_stop(0, Color::hex(0x000080)).add_stop(1, Color::hex(0x1084D0));
    // An odd width gives a true middle column: the centre of column 50 is 50.5 / 101, exactly half
    // way.
    const auto img = draw(1, {101, 4}, [&](ui::Renderer& r) { r.fill_quad({{0, 0, 101, 4}, {}, true}, g); });
    const QColor left = img.pixelColor(0, 2), right = img.pixelColor(100, 2), mid = img.pixelColor(50, 2);
    EXPECT_NEAR(left.blue(), 0x80, 2);
    EXPECT_NEAR(right.red(), 0x10, 2);
    EXPECT_NEAR(right.blue(), 0xD0, 2);
    // Half of 0x84 is 0x42, so stops are blended on the stored colour values. Blending in linear
    // light would come out clearly brighter than the tolerance allows.
    EXPECT_NEAR(mid.green(), 0x42, 3);
    EXPECT_EQ(img.pixelColor(50, 0), img.pixelColor(50, 3));  // no vertical change
}

TEST(Render, VerticalGradientAtAngleZeroRunsBottomToTop) {
    ui::Gradient g;
    g.angle = 0;
    g.add_stop(0, Color::black()).add_stop(1, Color::white());
    const auto img = draw(2, {4, 50}, [&](ui::Renderer& r) { r.fill_quad({{0, 0, 4, 50}, {}, true}, g); });
    // 50 logical rows at scale 2 are device rows 0 to 99. Row 0 lies 99.5% along the gradient,
    // about 254, and row 99 only 0.5%, about 1, so the limits leave a little slack.
    EXPECT_GT(img.pixelColor(2, 0).red(), 250);  // top is the end colour
    EXPECT_LT(img.pixelColor(2, 99).red(), 5);   // bottom the start
}

TEST(Render, ClipLayerCutsAndComposesAboveOuterDrawing) {
    for (float s : {1.0f, 2.0f}) {
        const auto img = draw(s, {20, 20}, [](ui::Renderer& r) {
            r.with_layer({5, 5, 5, 5}, [](ui::Renderer& inner) {
                inner.fill_quad({{0, 0, 20, 20}, {}, true}, Color::hex(0xFF0000));
            });
            // Drawn later, outside the layer: still beneath it.
            r.fill_quad({{0, 0, 8, 8}, {}, true}, Color::black());
        });
        const int k = static_cast<int>(s);
        // The black quad overlaps the layer from 5 to 8, and red must win there although black was
        // drawn later.
        EXPECT_TRUE(filled(img, QRect(5 * k, 5 * k, 5 * k, 5 * k), red)) << "scale " << s;
        EXPECT_TRUE(filled(img, QRect(0, 0, 5 * k, 5 * k), black)) << "scale " << s;
        // The red quad would reach this pixel if it were not cut at 10, and the black one ends at
        // 8.
        EXPECT_EQ(pixel(img, 12 * k, 12 * k), white) << "scale " << s;
    }
}

TEST(Render, TranslationMovesDrawing) {
    const auto img = draw(2, {20, 20}, [](ui::Renderer& r) {
        r.with_translation({3, 4}, [](ui::Renderer& t) { t.fill_quad({{1, 1, 2, 2}, {}, true}, Color::black()); });
        r.fill_quad({{0, 0, 1, 1}, {}, true}, Color::hex(0xFF0000));
    });
    // (3 + 1, 4 + 1) * 2 = (8, 10), and the side of 2 becomes 4. The red quad at the origin shows
    // that the translation ends with its callback.
    EXPECT_TRUE(filled(img, QRect(8, 10, 4, 4), black));
    EXPECT_TRUE(filled(img, QRect(0, 0, 2, 2), red));
}

// Text is drawn at the size it was measured at, plain or in spans: its ink
// lies inside its laid-out box and spans most of its width, at every scale.
TEST(Render, TextInkFillsItsLaidOutBox) {
    // The spans together spell the same string as the plain content.
    const std::vector<ui::text::Span> spans = {{.text = "Mutuals "}, {.text = "Wg", .size = 20.0f}};
    for (const float scale : {1.0f, 2.0f}) {
        for (const bool spanned : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "scale " << scale << (spanned ? ", spans" : ", plain"));
            ui::text::Text text;
            text.content = "Mutuals Wg";
            if (spanned) text.spans = spans;
            text.size = 20;
            ui::Size box;
            const QImage img = draw(scale, {300, 100}, [&](ui::Renderer& r) {
                auto paragraph = r.paragraph(text);
                // Filled in while draw runs and read after it returns. The bounds are logical, so
                // they are scaled before being compared with pixels.
                box = paragraph->min_bounds();
                r.fill_paragraph(paragraph, {10, 10}, Color::black(), Rectangle{0, 0, 300, 100});
            });
            // Starting values that any ink replaces; if there is none, `right` stays -1 and the
            // assertion below stops the test.
            int left = img.width(), right = -1, bottom = -1;
            for (int y = 0; y < img.height(); ++y) {
                for (int x = 0; x < img.width(); ++x) {
                    // Faint antialiased pixels count as ink too, which is why the limits below
                    // allow a pixel of slack.
                    if (pixel(img, x, y) == white) continue;
                    left = std::min(left, x), right = std::max(right, x), bottom = std::max(bottom, y);
                }
            }
            ASSERT_GE(right, 0) << "nothing drawn";
            EXPECT_GE(left, std::floor(10 * scale) - 1);
            EXPECT_LE(right, std::ceil((10 + box.width) * scale) + 1);
            EXPECT_LE(bottom, std::ceil((10 + box.height) * scale) + 2 * scale);  // a descender may reach past
            // Catches text drawn smaller than it was measured: glyphs left unscaled at scale 2
            // would fill only about half the width.
            EXPECT_GE(right - left + 1, 0.8 * box.width * scale);
        }
    }
}

// Characters the embedded faces lack come from the system's faces: each one
// has ink in the middle of its box, where the empty box drawn for a missing
// glyph has none. The Latin text before them stays where and as it was.
TEST(Render, EveryScriptIsDrawnAndLatinTextStaysPut) {
    const std::string latin = "Hi ";
    // The last character lies above U+FFFF, so it is a surrogate pair in UTF-16 and tests that
    // text offsets are not counted per unit.
    const std::string other = "\u65E5\u672C\u8A9E \uD55C\uAD6D\uC5B4 \u4E2D\u6587 \U0001F44B";
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(::testing::Message() << "scale " << scale);
        // Draws `content` and, if `kept` is not null, shares the paragraph with the caller, who
        // needs its caret positions after the harness is gone.
        const auto drawn = [&](const std::string& content, std::shared_ptr<const ui::text::Paragraph>* kept) {
            return draw(scale, {300, 40}, [&](ui::Renderer& r) {
                ui::text::Text text;
                text.content = content;
                text.size = 12;
                auto paragraph = r.paragraph(text);
                r.fill_paragraph(paragraph, {10, 10}, Color::black(), Rectangle{0, 0, 300, 40});
                if (kept) *kept = paragraph;
            });
        };
        std::shared_ptr<const ui::text::Paragraph> mixed;
        const QImage both = drawn(latin + other, &mixed);
        const QImage alone = drawn(latin, nullptr);
        const auto device = [&](float v) { return static_cast<int>(std::lround(v * scale)); };

        // Caret offsets are relative to the paragraph, which is drawn at x = 10. Offset 2 is just
        // after "Hi", so the trailing space is left out and separates the compared strip from the
        // first glyph of `other`.
        const int latin_end = device(10 + mixed->caret_position(latin.size() - 1).x);
        // The strip has the full image height, so a baseline pushed down by a taller fallback face
        // fails as well as a sideways shift.
        EXPECT_TRUE(both.copy(0, 0, latin_end, both.height()) == alone.copy(0, 0, latin_end, alone.height()))
            << "the Latin text moved";

        // Comparing with an empty list, rather than testing for emptiness, makes a failure print
        // the entries.
        EXPECT_EQ(ink::missing(both, *mixed, {10, 10}, scale, latin.size()), std::vector<std::string>{});
    }
}

}  // namespace
