/*
 * Checks the bevel lines that Borders draws, and the Bordered widget that puts them round a
 * content and pads it. The first half draws borders through a small widget into an image and
 * compares it with a Pixels picture filled or mapped by hand. The second half wraps a Probe in
 * Bordered inside a harness: the layout tree gives the rectangles, and the probe's shared log
 * tells which events, cursor and operation bounds came through.
 */
#include "support.hpp"

#include <quev_win9x/bordered.hpp>
#include <quev_win9x/colors.hpp>

#include <ui/widgets/container.hpp>

namespace {

using namespace win9x_test;
using quev_win9x::Bordered;
using quev_win9x::Borders;
using ui::Color;
using ui::Element;
using ui::Rectangle;
using Msg = std::string;
namespace color = quev_win9x::color;

// A widget that draws one `Borders` on fixed bounds.
class Lines final : public ui::Widget<Msg> {
public:
    // Draws at the given rectangle and not at its layout, which fills the window, so the lines can
    // stand off the edges with background around them.
    Lines(Borders b, Rectangle at) : b_(std::move(b)), at_(at) {}
    ui::Sizing size() const override { return {ui::Length::fill(), ui::Length::fill()}; }
    ui::Node layout(ui::widget::Tree&, ui::Renderer&, const ui::Limits& l) override { return ui::Node(l.max()); }
    void draw(const ui::widget::Tree&, ui::Renderer& r, const ui::Theme&, const ui::Style&, ui::Layout,
              ui::mouse::Cursor, const Rectangle&) const override {
        b_.draw_borders(at_, r);
    }

private:
    Borders b_;
    Rectangle at_;
};

QImage draw_lines(const Borders& b, Rectangle at, ui::Size window, float scale) {
    ui::testing::Harness<Msg> h(window, [&] { return Element<Msg>(Lines(b, at)); }, scale);
    // The expected pictures start from the same colour, 0xFF123456 with its alpha, so a pixel
    // drawn where none belongs shows up as a difference.
    return h.render(Color::hex(0x123456));
}

TEST(Borders, BuilderGivesDarkRightAndBottom) {
    const Borders empty = quev_win9x::borders({}, {});
    EXPECT_TRUE(empty.top.empty());
    EXPECT_TRUE(empty.left.empty());
    // Colours run from the outer line inwards: black is the edge, shadow the line inside it.
    EXPECT_EQ(empty.right, (std::vector{color::black, color::shadow}));
    EXPECT_EQ(empty.bottom, (std::vector{color::black, color::shadow}));

    const Borders raised = quev_win9x::raised();
    EXPECT_EQ(raised.top, std::vector{color::white});
    EXPECT_EQ(raised.left, std::vector{color::white});
    EXPECT_EQ(raised.right, empty.right);
    const Borders pressed = quev_win9x::pressed();
    EXPECT_EQ(pressed.top, (std::vector{color::black, color::shadow}));
    EXPECT_EQ(pressed.left, pressed.top);
    EXPECT_EQ(pressed.bottom, pressed.top);
}

TEST(Borders, RaisedBevelOnAButtonSizedRectangle) {
    for (float scale : {1.0f, 2.0f}) {
        Pixels want({80, 30}, scale, 0xFF123456);
        // Later fills paint over earlier ones, so the black column takes the top right corner. The
        // left column is 22 high, not 23, and leaves the bottom left pixel black. Line i is inset
        // by i at both ends: the shadow column starts at y 1 and is 23 - 2 = 21 high.
        want.fill({0, 0, 72, 1}, kWhite)
            .fill({71, 0, 1, 23}, kBlack)
            .fill({70, 1, 1, 21}, kShadow)
            .fill({0, 22, 72, 1}, kBlack)
            .fill({1, 21, 70, 1}, kShadow)
            .fill({0, 0, 1, 22}, kWhite);
        EXPECT_TRUE(want.matches(draw_lines(quev_win9x::raised(), {0, 0, 72, 23}, {80, 30}, scale)))
            << "scale " << scale;
    }
}

TEST(Borders, CornersBelongToTheSideDrawnLastOverThem) {
    // Distinct colours and unequal line counts per side: top two lines, right
    // one, bottom one, left two.
    const Borders b{{Color::hex(0xAA0000), Color::hex(0xBB0000)},
                    {Color::hex(0x00CC00)},
                    {Color::hex(0x0000DD)},
                    {Color::hex(0xEEEE00), Color::hex(0xFF00FF)}};
    const std::map<char, std::uint32_t> legend{{'A', 0xFFAA0000}, {'B', 0xFFBB0000}, {'C', 0xFF00CC00},
                                               {'D', 0xFF0000DD}, {'E', 0xFFEEEE00}, {'F', 0xFFFF00FF}};
    for (float scale : {1.0f, 2.0f}) {
        Pixels want({8, 7}, scale, 0xFF123456);
        // A left line is one pixel shorter still. F, the second one, starts one row down and is 5
        // - 2 - 1 = 2 high, so the cell under it stays background even though the bottom has a
        // single line.
        want.map({1, 1},
                 {
                     "EAAAAC",
                     "EFBBBC",
                     "EF...C",
                     "E....C",
                     "DDDDDD",
                 },
                 legend);
        EXPECT_TRUE(want.matches(draw_lines(b, {1, 1, 6, 5}, {8, 7}, scale))) << "scale " << scale;
    }
}

TEST(Borders, NothingIsClampedOnTinyRectangles) {
    // Two lines per side on a 2 x 2 square: the inner lines have zero or
    // negative extent and draw nothing; the outer ring is whole.
    Pixels want({4, 4}, 1, 0xFF123456);
    // The two top lines leave no pixel: the left and right sides cover both pixels of the outer
    // one, and the inner one is 2 - 2 = 0 wide. The outer left line is 2 - 1 = 1 high.
    want.map({0, 0}, {"EC", "DD"}, {{'C', 0xFF00CC00}, {'D', 0xFF0000DD}, {'E', 0xFFEEEE00}});
    const Borders b{{Color::hex(0xAA0000), Color::hex(0xBB0000)},
                    {Color::hex(0x00CC00), Color::hex(0x00CC00)},
                    {Color::hex(0x0000DD), Color::hex(0x0000DD)},
                    {Color::hex(0xEEEE00), Color::hex(0xFF00FF)}};
    EXPECT_TRUE(want.matches(draw_lines(b, {0, 0, 2, 2}, {4, 4}, 1)));
}

struct Framing {
    const char* name;
    std::function<Bordered<Msg>(Element<Msg>)> build;
    Rectangle content;  // where a 10 x 10 content lands in a 40 x 30 window
    Rectangle frame;
};

TEST(Bordered, PaddingFollowsTheLinesUnlessSetAgain) {
    const std::vector<Framing> cases{
        {"defaults: fill, padding 3",
         [](Element<Msg> c) { return Bordered<Msg>(std::move(c)); },
         {3, 3, 10, 10},
         {0, 0, 40, 30}},
        {"four empty sides leave no padding",
         [](Element<Msg> c) { return Bordered<Msg>(std::move(c)).borders({}, {}, {}, {}); },
         {0, 0, 10, 10},
         {0, 0, 40, 30}},
        {"padding is the line count per side",
         [](Element<Msg> c) {
             // One line on top, two right, one below, none left: the content lands at (0, 1), and
             // the shrunk frame is 0 + 10 + 2 = 12 wide and 1 + 10 + 1 = 12 high.
             return Bordered<Msg>(std::move(c))
                 .borders({color::white}, {color::black, color::shadow}, {color::black}, {})
                 .width(ui::Length::shrink())
                 .height(ui::Length::shrink());
         },
         {0, 1, 10, 10},
         {0, 0, 12, 12}},
        {"padding set after the lines wins",
         [](Element<Msg> c) {
             // borders() sets the padding from its line counts, two a side here, so padding() has
             // to come after it to hold.
             return Bordered<Msg>(std::move(c))
                 .borders({color::shadow, color::black}, {color::white, color::face}, {color::white, color::face},
                          {color::shadow, color::black})
                 .padding({4, 4, 5, 4})
                 .height(ui::Length::fixed(23));
         },
         // A fixed height is the minimum too: the content grows to 23 - 9.
         {4, 4, 10, 14},
         {0, 0, 40, 23}},
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<ProbeLog>();
        ui::testing::Harness<Msg> h({40, 30}, [&] { return Element<Msg>(c.build(Probe<Msg>({10, 10}, log))); });
        EXPECT_EQ(h.layout().bounds, c.frame) << c.name;
        ASSERT_EQ(h.layout().children.size(), 1u) << c.name;
        EXPECT_EQ(h.layout().children[0].bounds, c.content) << c.name;
    }
}

TEST(Bordered, DrawsLinesThenContentAndPassesEverythingElseOn) {
    const Color paint = Color::hex(0x00FF00);
    // Runs with a content that captures the press and one that does not, since the frame must
    // report the content's status unchanged.
    for (bool capture : {false, true}) {
        auto log = std::make_shared<ProbeLog>();
        Probe<Msg>::Options o{{6, 4}, log, capture, ui::mouse::Interaction::Text, paint};
        ui::testing::Harness<Msg> h({10, 8}, [&] {
            return Element<Msg>(Bordered<Msg>(Probe<Msg>(o))
                                    .borders({color::white}, {color::black}, {color::black}, {color::white})
                                    .width(ui::Length::shrink())
                                    .height(ui::Length::shrink()));
        });
        // The 6 x 4 content and one line per side make 8 x 6. The two columns and two rows left
        // over show the background, so kFace has to be the colour given to render.
        Pixels want({10, 8}, 1, kFace);
        want.map({0, 0},
                 {
                     "WWWWWWWB",
                     "WggggggB",
                     "WggggggB",
                     "WggggggB",
                     "WggggggB",
                     "BBBBBBBB",
                 },
                 {{'W', kWhite}, {'B', kBlack}, {'g', argb(paint)}});
        EXPECT_TRUE(want.matches(h.render(Color::hex(0xC0C0C0))));

        h.move_to({3, 3});
        h.press();
        EXPECT_EQ(h.last_status(), capture ? ui::event::Status::Captured : ui::event::Status::Ignored);
        EXPECT_EQ(count<ui::mouse::ButtonPressed>(*log), 1u);
        ASSERT_TRUE(log->last_cursor && log->last_cursor->position());
        EXPECT_EQ(*log->last_cursor->position(), (ui::Point{3, 3}));
        EXPECT_EQ(h.interaction(), ui::mouse::Interaction::Text);

        struct Containers final : ui::operation::Operation {
            std::vector<Rectangle> seen;
            void container(const ui::widget::Id* id, const Rectangle& b,
                           ui::FunctionRef<void(Operation&)> inner) override {
                EXPECT_EQ(id, nullptr);
                seen.push_back(b);
                // Without this call the walk would stop at the frame and the probe would record no
                // bounds.
                inner(*this);
            }
        } op;
        h.operate(op);
        EXPECT_EQ(op.seen, (std::vector<Rectangle>{Rectangle{0, 0, 8, 6}}));
        EXPECT_EQ(log->operated_at, (std::vector<Rectangle>{Rectangle{1, 1, 6, 4}}));
    }
}

}  // namespace
