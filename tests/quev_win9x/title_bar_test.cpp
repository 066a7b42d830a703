/*
 * Checks the title bar and its close cross by layout, pixels and messages. The pattern in x_rows
 * serves twice: for the icon alone, and inside the raised close box that the title bar test builds
 * character by character. That test takes the focused and the unfocused look through the same
 * steps, keeps the title's box from both, and compares the two at the end.
 */
#include "support.hpp"

#include <quev_win9x/title_bar.hpp>

namespace {

using namespace win9x_test;
using ui::Element;
using Msg = std::string;
using Msgs = std::vector<Msg>;

// 13 columns by 11 rows, the icon's fixed size. A dot is painted in the face colour and not left
// clear.
const std::vector<std::string> x_rows{
    ".............",  //
    ".............",  //
    "...XX....XX..",  //
    "....XX..XX...",  //
    ".....XXXX....",  //
    "......XX.....",  //
    ".....XXXX....",  //
    "....XX..XX...",  //
    "...XX....XX..",  //
    ".............",  //
    ".............",  //
};

TEST(XIconWidget, DrawsTheCrossOnTheFaceWhateverTheLimits) {
    for (float scale : {1.0f, 2.0f}) {
        ui::testing::Harness<Msg> h(
            {20, 20},
            [] { return Element<Msg>(ui::container<Msg>(quev_win9x::XIconWidget<Msg>{}).padding({3, 0, 0, 2})); },
            scale);
        EXPECT_EQ(h.layout().children[0].bounds, (ui::Rectangle{2, 3, 13, 11}));
        Pixels want({20, 20}, scale, kWhite);
        want.map({2, 3}, x_rows, {{'.', kFace}, {'X', kBlack}});
        EXPECT_TRUE(want.matches(frame(h))) << "scale " << scale;
    }
    // Too little room does not shrink it.
    ui::testing::Harness<Msg> tiny({5, 5}, [] { return Element<Msg>(quev_win9x::XIconWidget<Msg>{}); });
    EXPECT_EQ(tiny.layout().bounds, (ui::Rectangle{0, 0, 13, 11}));
}

// Whether some device pixel inside `r` (logical) has exactly colour `c`.
bool has_pixel(const QImage& img, ui::Rectangle r, std::uint32_t c) {
    // Logical coordinates are used as device pixels, which holds at scale 1 only. The right and
    // bottom ends are left out.
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.bottom()); ++y) {
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.right()); ++x) {
            if (ui::testing::pixel(img, x, y) == c) return true;
        }
    }
    return false;
}

void expect_near(QColor got, std::uint32_t want, const char* where) {
    // fromRgb ignores alpha, so the wanted colour needs none. The tolerance of 6 in each channel
    // allows for end pixels that lie a little inside the gradient.
    const QColor w = QColor::fromRgb(want);
    EXPECT_NEAR(got.red(), w.red(), 6) << where;
    EXPECT_NEAR(got.green(), w.green(), 6) << where;
    EXPECT_NEAR(got.blue(), w.blue(), 6) << where;
}

TEST(TitleBar, LayoutColoursAndPresses) {
    ui::testing::load_fonts();
    // The two gradient colours go to expect_near and carry no alpha; the text colour is compared
    // with whole pixels and needs its 0xFF.
    struct Look {
        bool focused;
        std::uint32_t left, right, text;
    };
    std::vector<ui::Rectangle> title_boxes;
    for (const Look look : {Look{true, 0x000080, 0x1084D0, kWhite}, Look{false, 0x808080, 0xB5B5B5, kFace}}) {
        const char* name = look.focused ? "focused" : "unfocused";
        ui::testing::Harness<Msg> h(
            {120, 30}, [&] { return quev_win9x::title_bar<Msg>("Buddy List", "drag", "close", look.focused); });
        EXPECT_EQ(h.layout().bounds, (ui::Rectangle{0, 0, 120, 18})) << name;

        const QImage img = frame(h);
        // The close box, 16 x 14, at the right inside the 2-pixel padding.
        std::vector<std::string> box(14, std::string(16, '.'));
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 16; ++x) {
                char c = 'f';
                // The order of the cases settles the corners: black wins at (15, 0), white at (14,
                // 0). The last case is reached only for x 1 to 13 and y 1 to 11, which keeps the
                // index into x_rows in range.
                if (x == 15 || y == 13) c = 'B';
                else if (x == 0 || y == 0) c = 'W';
                else if (x == 14 || y == 12) c = 'S';
                else if (x_rows[y - 1][x - 1] == 'X') c = 'X';
                box[y][x] = c;
            }
        }
        Pixels want({120, 30}, 1, kWhite);
        want.map({102, 2}, box, {{'B', kBlack}, {'W', kWhite}, {'S', kShadow}, {'f', kFace}, {'X', kBlack}});
        // Copying just the 16 x 14 box onto white keeps the gradient and the title out of the
        // comparison.
        QImage only_box(img.size(), img.format());
        only_box.fill(QColor(Qt::white));
        for (int y = 2; y < 16; ++y) {
            for (int x = 102; x < 118; ++x) only_box.setPixel(x, y, ui::testing::pixel(img, x, y));
        }
        EXPECT_TRUE(want.matches(only_box)) << name;

        // The gradient runs left to right along the padding rows.
        expect_near(img.pixelColor(0, 0), look.left, name);
        expect_near(img.pixelColor(119, 17), look.right, name);
        EXPECT_EQ(img.pixelColor(60, 0), img.pixelColor(60, 17)) << name;

        const auto title = h.find_text("Buddy List");
        ASSERT_TRUE(title) << name;
        EXPECT_EQ(title->x, 3) << name;  // bar padding 2, title padding 1
        EXPECT_EQ(title->y, 4) << name;
        EXPECT_TRUE(has_pixel(img, *title, look.text)) << name;
        if (!look.focused) {
            EXPECT_FALSE(has_pixel(img, *title, kWhite));
        }
        title_boxes.push_back(*title);

        EXPECT_EQ(h.click({110, 9}), Msgs{"close"}) << name;
        // A click ends with the release, so this status is the release's; the bare press below
        // shows the captured one.
        EXPECT_EQ(h.last_status(), ui::event::Status::Ignored) << "releases are not used";
        EXPECT_EQ(h.click({20, 9}), Msgs{"drag"}) << name;
        EXPECT_EQ(h.click({118, 1}), Msgs{"drag"}) << "the padding beside the close box drags";
        EXPECT_EQ(h.click({60, 25}), Msgs{}) << "below the bar";
        h.move_to({110, 9});
        EXPECT_EQ(h.press(), Msgs{"close"});
        EXPECT_EQ(h.last_status(), ui::event::Status::Captured);
    }
    // A title that is not found ends the test earlier, so both entries exist here.
    EXPECT_EQ(title_boxes[0], title_boxes[1]) << "focus changes colours only";
}

}  // namespace
