/*
 * Drives widgets through a test harness that takes a closure building the view, feeds it cursor
 * input and hands back the published messages, which here are plain strings. Tests that need a
 * changing view capture a local by reference, change it and then call `rebuild()`. The drawing
 * tests render to an image and compare pixels with the layout; layout bounds are in logical pixels
 * and images in device pixels, so a harness made with scale 2 needs a conversion between them.
 * Double-click timing comes from a manual clock that the tests step forward, so nothing sleeps.
 */
#include <ui/print.hpp>
#include <ui/testing.hpp>
#include <ui/widgets.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ui::Color;
using ui::Length;
using ui::Point;
using ui::Rectangle;
using M = std::string;
using Harness = ui::testing::Harness<M>;
using El = ui::Element<M>;

class Widgets : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the tests that look up drawn text or
    // compare glyph pixels find the fonts already loaded.
    static void SetUpTestSuite() { ui::testing::load_fonts(); }
};

// An empty element of a fixed size: it gives a mouse area or container an exact extent to test
// against.
El block(float w, float h) { return ui::Space<M>(Length::fixed(w), Length::fixed(h)); }

El area(El content, M press) { return ui::MouseArea<M>(std::move(content)).on_press(std::move(press)); }

TEST_F(Widgets, MouseAreaCapturesThePressItPublishes) {
    // An outer area of 100 x 40 holding an inner one of 30 x 20 at the top left.
    Harness h({200, 200},
              [] { return area(ui::Column<M>().push(area(block(30, 20), "inner")).push(block(100, 20)), "outer"); });
    // This point lies in both areas. Only the inner message comes out, because the inner area
    // captures the press before the outer one can act on it.
    EXPECT_THAT(h.click({10, 10}), ElementsAre("inner"));
    EXPECT_EQ(h.last_status(), ui::event::Status::Ignored);  // the release: nobody wanted it
    // Right of the inner area, which ends at x = 30, but still inside the 100 wide column; the
    // next click is in the second block, below the inner area's 20 px.
    EXPECT_THAT(h.click({50, 10}), ElementsAre("outer"));
    EXPECT_THAT(h.click({10, 30}), ElementsAre("outer"));
    EXPECT_THAT(h.click({150, 10}), IsEmpty());  // outside both
    h.move_to({10, 10});
    // Pressed without a release, since after a full click the last status would be that of the
    // release.
    h.press();
    EXPECT_EQ(h.last_status(), ui::event::Status::Captured);
}

TEST_F(Widgets, MouseAreaDoubleClickFollowsTheClickRule) {
    struct Case {
        const char* name;
        // Time between the two clicks; `second` is where the second one lands and `expect` is what
        // that second click alone publishes.
        std::chrono::milliseconds gap;
        Point second;
        std::vector<M> expect;
    };
    // The rows bracket both limits: 200 ms pairs and 401 ms does not, 3 px pairs and 6 px does
    // not. A double click publishes the ordinary press message first, then its own.
    const Case cases[] = {
        {"quick, same place", 200ms, {10, 10}, {"press", "double"}},
        {"quick, 3 px away", 200ms, {13, 10}, {"press", "double"}},
        {"too slow", 401ms, {10, 10}, {"press"}},
        {"too far", 100ms, {16, 10}, {"press"}},
    };
    for (const auto& c : cases) {
        ui::time::ManualClock clock;
        // A new harness for each case, so that a click remembered from the previous row cannot
        // pair with this row's first one.
        Harness h({100, 100},
                  [] { return ui::MouseArea<M>(block(50, 50)).on_press("press").on_double_click("double"); });
        EXPECT_THAT(h.click({10, 10}), ElementsAre("press")) << c.name;
        clock.advance(c.gap);
        EXPECT_EQ(h.click(c.second), c.expect) << c.name;
    }
}

TEST_F(Widgets, ThirdQuickPressIsNotADoubleClick) {
    ui::time::ManualClock clock;
    Harness h({100, 100}, [] { return ui::MouseArea<M>(block(50, 50)).on_press("p").on_double_click("d"); });
    h.click({5, 5});
    clock.advance(50ms);
    // With presses at 0, 50, 100 and 150 ms, the second completes a pair and uses it up. The third
    // is just as quick but starts a new pair, which the fourth completes.
    EXPECT_THAT(h.click({5, 5}), ElementsAre("p", "d"));
    clock.advance(50ms);
    EXPECT_THAT(h.click({5, 5}), ElementsAre("p"));
    clock.advance(50ms);
    EXPECT_THAT(h.click({5, 5}), ElementsAre("p", "d"));
}

TEST_F(Widgets, MouseAreaEnterAndExit) {
    Harness h({100, 100}, [] { return ui::MouseArea<M>(block(50, 50)).on_enter("enter").on_exit("exit"); });
    EXPECT_THAT(h.move_to({10, 10}), ElementsAre("enter"));
    // Moving within the 50 x 50 area publishes nothing; only crossing its edge does, as the move
    // to x = 60 shows.
    EXPECT_THAT(h.move_to({20, 20}), IsEmpty());
    EXPECT_THAT(h.move_to({60, 20}), ElementsAre("exit"));
    EXPECT_THAT(h.move_to({20, 20}), ElementsAre("enter"));
    // The cursor leaving the window counts as an exit too, although no move outside the area was
    // reported.
    EXPECT_THAT(h.send(ui::mouse::CursorLeft{}), ElementsAre("exit"));
}

TEST_F(Widgets, StateSurvivesRebuildsAndResetsOnTagChange) {
    // The double-click memory lives in the state tree: it must survive a view
    // rebuilt between the two presses, and be lost when another kind of widget
    // takes the area's place.
    ui::time::ManualClock clock;
    bool replaced = false;
    // The return type is spelled out because the two branches return different widget types, which
    // a lambda cannot deduce; both convert to an element.
    Harness h({100, 100}, [&]() -> El {
        if (replaced) return ui::Text<M>("placeholder");
        return ui::MouseArea<M>(block(50, 50)).on_press("p").on_double_click("d");
    });
    h.click({5, 5});
    h.rebuild();
    clock.advance(100ms);
    EXPECT_THAT(h.click({5, 5}), ElementsAre("p", "d"));

    // Far beyond the double-click time, so the next click cannot pair with the earlier ones.
    clock.advance(1s);
    h.click({5, 5});  // first click of a new pair
    replaced = true;
    // Both rebuilds matter: this one puts the text in the area's place and drops the state.
    // Flipping the flag back before rebuilding would leave the change unseen, and the memory would
    // survive.
    h.rebuild();
    replaced = false;
    h.rebuild();
    // Short enough for a double click, so a missing "d" can only come from the lost state.
    clock.advance(100ms);
    EXPECT_THAT(h.click({5, 5}), ElementsAre("p"));
}

TEST_F(Widgets, RichTextLinkClickPublishesTheLink) {
    Harness h({300, 100}, [] {
        std::vector<ui::LinkSpan<M>> spans(3);
        spans[0].text = "Use an ";
        spans[1].text = "App-Specific Password";
        spans[1].color = Color::hex(0x0000FF);
        spans[1].underline = true;
        // Only the middle span carries a link; the plain spans around it check that a click on
        // them publishes nothing.
        spans[1].link = "open-link";
        spans[2].text = ".";
        return ui::Container<M>(ui::RichText<M>(std::move(spans)).size(9).on_link_click([](M link) { return link; }))
            .padding(10);
    });
    EXPECT_THAT(h.click_text("App-Specific Password"), ElementsAre("open-link"));
    EXPECT_THAT(h.click_text("Use an "), IsEmpty());
    EXPECT_THAT(h.click_text("."), IsEmpty());

    // Pressed on the link, released elsewhere: nothing.
    const auto link = *h.find_text("App-Specific Password");
    h.move_to(link.center());
    // The press is captured but publishes nothing yet: the link's message waits for a release over
    // the same link.
    EXPECT_THAT(h.press(), IsEmpty());
    EXPECT_EQ(h.last_status(), ui::event::Status::Captured);
    EXPECT_EQ(h.interaction(), ui::mouse::Interaction::Pointer);
    // Left of the link's bounds, so the release that follows must not count as a click.
    h.move_to({link.x - 40, link.center().y});
    EXPECT_THAT(h.release(), IsEmpty());
}

TEST_F(Widgets, TextIsDrawnInItsColourWhereTheHarnessSaysIt) {
    Harness h(
        {200, 60},
        [] {
            return ui::Container<M>(ui::Text<M>("Hello").size(20).color(Color::hex(0xFF0000)))
                .padding(ui::Padding{5, 0, 0, 30});
        },
        2);
    const auto img = h.render(Color::white());
    const auto box = *h.find_text("Hello");
    // The padding is given as top, right, bottom, left, so 5 and 30 put the text at x = 30, y = 5.
    EXPECT_EQ(box.position(), (Point{30, 5}));
    int red = 0, outside = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Loose thresholds accept strongly covered glyph pixels and skip the pale antialiased
            // edges, which blend towards white.
            const bool reddish = c.red() > 200 && c.green() < 60;
            // Antialiasing may spill a pixel past the glyph advances.
            const bool inside = (box.expand(ui::Padding::all(1)) * 2.0f).contains({x + 0.5f, y + 0.5f});
            red += reddish && inside;
            // Compares with the white background rather than with red, so a stray pixel of
            // whatever colour counts. The box is doubled to device pixels above: its corner (30,
            // 5) becomes (60, 10), before the one pixel margin.
            outside += c != Qt::white && !inside;
        }
    }
    // Without this lower bound an image with no text at all would pass the check on `outside`.
    EXPECT_GT(red, 50);
    EXPECT_EQ(outside, 0);
}

TEST_F(Widgets, ContainerStyleClipAndAlignment) {
    Harness h({40, 40}, [] {
        ui::ContainerStyle s;
        s.background = Color::hex(0x0000FF);
        s.border = {Color::black(), 1, {}};
        s.snap = true;
        // A 30 x 30 red square inside a 20 x 20 clipping container, centred.
        El content = ui::Container<M>(block(30, 30)).style(ui::background(Color::hex(0xFF0000)));
        return ui::container<M>(ui::container<M>(std::move(content))
                                    .width(Length::fixed(20))
                                    .height(Length::fixed(20))
                                    .clip(true)
                                    .style([s](const ui::Theme&) { return s; }))
            .width(Length::fill())
            .height(Length::fill())
            .align_x(ui::Alignment::Center)
            .align_y(ui::Alignment::Center);
    });
    const auto img = h.render(Color::white());
    const auto& inner = h.layout().children[0];
    // Centred in the 40 x 40 window: (40 - 20) / 2 = 10 on both axes. The clip therefore covers
    // pixels 10 to 29, and 30 is the first one outside.
    EXPECT_EQ(inner.bounds, (Rectangle{10, 10, 20, 20}));

    EXPECT_EQ(img.pixel(10, 10), 0xFFFF0000u);  // the child covers the border, inside the clip
    EXPECT_EQ(img.pixel(29, 29), 0xFFFF0000u);
    EXPECT_EQ(img.pixel(30, 30), 0xFFFFFFFFu);  // clipped away
    EXPECT_EQ(img.pixel(9, 9), 0xFFFFFFFFu);
}

TEST_F(Widgets, RuleDrawsOneSnappedLineInTheMiddle) {
    Harness h(
        {20, 10},
        [] {
            return ui::Column<M>()
                .push(ui::Rule<M>::horizontal(1).style(
                    [](const ui::Theme&) { return ui::RuleStyle{.color = Color::hex(0x808080)}; }))
                .push(ui::Rule<M>::horizontal(1).style(
                    [](const ui::Theme&) { return ui::RuleStyle{.color = Color::white()}; }))
                .push(ui::Rule<M>::horizontal(5).style(
                    [](const ui::Theme&) { return ui::RuleStyle{.color = Color::black()}; }));
        },
        2);
    // A background unlike the three rule colours, so that empty space can be told from a drawn
    // line.
    const auto img = h.render(Color::hex(0xC0C0C0));
    // At scale 2 a rule one logical pixel high fills two device rows: the first takes rows 0 and
    // 1, the second rows 2 and 3.
    EXPECT_EQ(img.pixel(5, 0), 0xFF808080u);
    EXPECT_EQ(img.pixel(5, 1), 0xFF808080u);
    EXPECT_EQ(img.pixel(5, 2), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(5, 3), 0xFFFFFFFFu);
    // Third rule: space y 2..7, line at round(2 + 2.5 - 0.5) = 4, i.e. device rows 8 and 9.
    EXPECT_EQ(img.pixel(5, 7), 0xFFC0C0C0u);
    EXPECT_EQ(img.pixel(5, 8), 0xFF000000u);
    EXPECT_EQ(img.pixel(5, 9), 0xFF000000u);
    // Row 10 still belongs to the third rule's space, which spans device rows 4 to 13; only the
    // line itself is painted.
    EXPECT_EQ(img.pixel(5, 10), 0xFFC0C0C0u);
}

struct Boxes : ui::canvas::Program {
    void draw(ui::canvas::Frame& frame, const ui::Theme&, const Rectangle&, ui::mouse::Cursor) const override {
        // In canvas coordinates, corner and then size: it covers x 1 to 2 and y 1 to 3. With the
        // canvas padded to (5, 5) below, that is window pixels x 6 to 7 and y 6 to 8.
        frame.fill_rectangle({1, 1}, {2, 3}, Color::black());
        frame.fill_text({.content = "x", .position = {5, 0}, .color = Color::hex(0xFF0000), .size = 8});
    }
};

TEST_F(Widgets, CanvasDrawsInItsBoundsAndNothingWhenTooSmall) {
    float width = 10;
    Harness h({30, 30}, [&] {
        return ui::Container<M>(ui::Canvas<M>(Boxes{}).width(Length::fixed(width)).height(Length::fixed(10)))
            .padding(ui::Padding{5, 0, 0, 5});
    });
    auto img = h.render(Color::white());
    EXPECT_EQ(img.pixel(6, 6), 0xFF000000u);
    EXPECT_EQ(img.pixel(7, 8), 0xFF000000u);
    EXPECT_EQ(img.pixel(8, 6), 0xFFFFFFFFu);
    ASSERT_EQ(h.texts().size(), 1u);
    // The frame's text position (5, 0) plus the canvas origin (5, 5).
    EXPECT_EQ(h.texts()[0].bounds.position(), (Point{10, 5}));

    // Less than a pixel wide: the program's rectangle and text must both vanish, even though it
    // would draw them at fixed places.
    width = 0.5f;
    h.rebuild();
    img = h.render(Color::white());
    EXPECT_EQ(img.pixel(6, 6), 0xFFFFFFFFu);
    EXPECT_TRUE(h.texts().empty());
}

TEST_F(Widgets, RowOfTextsSharesWidthAndMapConvertsMessages) {
    Harness h({200, 50}, [] {
        ui::Element<int> inner = ui::MouseArea<int>(ui::Text<int>("left")).on_press(7);
        return ui::Row<M>()
            .push(std::move(inner).map([](int n) { return "got " + std::to_string(n); }))
            .push(ui::Space<M>::horizontal())
            .push(ui::Text<M>("right"))
            .width(Length::fill());
    });
    const auto right = *h.find_text("right");
    // The flexible space between the texts takes all the spare width, which pushes the right text
    // against the window's edge at 200.
    EXPECT_FLOAT_EQ(right.right(), 200);
    EXPECT_THAT(h.click_text("left"), ElementsAre("got 7"));
}

TEST_F(Widgets, RebuiltViewsDoNotReshapeUnchangedText) {
    Harness h({200, 200}, [] {
        ui::Column<M> c;
        // Five different strings, so the first render has to shape five paragraphs and counts five
        // cache misses.
        for (int i = 0; i < 5; ++i) c.add(ui::Text<M>("row " + std::to_string(i)));
        return c;
    });
    h.render();
    const auto misses = h.renderer().cache().stats().misses;
    EXPECT_EQ(misses, 5u);
    for (int frame = 0; frame < 3; ++frame) {
        h.rebuild();
        h.render();
    }
    // Three more rebuilds make new text widgets with the same content, and the count must not
    // move.
    EXPECT_EQ(h.renderer().cache().stats().misses, misses);
}

}  // namespace

namespace {

TEST_F(Widgets, TextRewrapsWhenItsWidthChanges) {
    Harness h({400, 200}, [] { return ui::Text<M>("alpha beta gamma delta").size(10).width(Length::fill()); });
    const float one_line = h.layout().bounds.height;
    h.resize({60, 200});
    // Half a line more than before can only mean that the text wrapped, not that a height was
    // rounded.
    EXPECT_GT(h.layout().bounds.height, one_line * 1.5f);
    h.resize({400, 200});
    // Exact equality: going back to the old width must give the old layout, with nothing left over
    // from the narrow one.
    EXPECT_EQ(h.layout().bounds.height, one_line);
}

TEST_F(Widgets, BoldAndItalicChangeTheGlyphsEvenWithoutAFace) {
    auto render = [](ui::Font font) {
        // Text, size and background are the same for every call, so images that differ do so
        // because of the font.
        Harness h({120, 30}, [font] { return ui::Text<M>("Hello").font(font).size(16); });
        return h.render(Color::white());
    };
    const QImage regular = render(ui::Font::with_name("WineTahoma"));
    EXPECT_NE(render(ui::Font::with_name("WineTahoma").bold()), regular);    // the bold face
    EXPECT_NE(render(ui::Font::with_name("WineTahoma").italic()), regular);  // slanted by the system
    EXPECT_EQ(render(ui::Font::with_name("Tahoma")), regular);               // the same face by family
}

// The embedded Tahoma Bold is bold only in its bitmaps: its outlines are the
// regular face's, spaced wider. Drawn from outlines, bold text must still
// carry more ink than regular text, at the program's scale and at 1.
TEST_F(Widgets, BoldTextCarriesMoreInkThanRegular) {
    auto ink = [](ui::Font font, float scale) {
        Harness h({120, 30}, [font] { return ui::Text<M>("Buddies (3/5)").font(font).size(9); }, scale);
        const QImage image = h.render(Color::white());
        double sum = 0;
        for (int y = 0; y < image.height(); ++y) {
            // Adds up darkness: white adds 0, black 255 and a mid grey about half. Divided by 255,
            // the sum reads as a number of fully black pixels.
            for (int x = 0; x < image.width(); ++x) sum += 255 - qGray(image.pixel(x, y));
        }
        return sum / 255;
    };
    for (float scale : {1.0f, 2.0f}) {
        // Measured again at each scale, because ink grows with the number of device pixels; the
        // bold text must exceed it by more than 15 percent.
        const double regular = ink(ui::Font::with_name("WineTahoma"), scale);
        EXPECT_GT(ink(ui::Font::with_name("WineTahomaBold").bold(), scale), regular * 1.15) << scale;
        EXPECT_GT(ink(ui::Font::with_name("Tahoma").bold().italic(), scale), regular * 1.15) << scale;
    }
}

}  // namespace
