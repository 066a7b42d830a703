#include <ui/print.hpp>
#include <ui/testing.hpp>
#include <ui/widgets.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using ui::Alignment;
using ui::Font;
using ui::Size;
namespace text = ui::text;

class TextSystem : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::testing::load_fonts(); }

    static std::shared_ptr<const text::Paragraph> lay(std::string_view content, float width = Size::infinity,
                                                      Alignment align = Alignment::Start, const Font* font = nullptr,
                                                      float size = 10,
                                                      text::LineHeight lh = text::LineHeight::relative(1.5f)) {
        text::Text t;
        t.content = content;
        t.bounds = {width, Size::infinity};
        t.size = size;
        t.line_height = lh;
        t.font = font;
        t.horizontal = align;
        return text::Paragraph::layout(t);
    }
};

struct MatchCase {
    const char* name;
    Font font;
    text::Resolved expect;
};

TEST_F(TextSystem, RequestsMatchFamilyNamesOfLoadedFacesOnly) {
    const MatchCase cases[] = {
        {"family name", Font::with_name("Material Icons"), {"Material Icons", false, false}},
        {"family name, any case", Font::with_name("ms sans serif"), {"MS Sans Serif", false, false}},
        {"family with bold face", Font::with_name("Tahoma").bold(), {"Tahoma", true, false}},
        // PostScript names are not family names.
        {"PostScript name", Font::with_name("WineTahoma"), {"Tahoma", false, false}},
        {"PostScript name, bold italic", Font::with_name("WineTahomaBold").bold().italic(), {"Tahoma", true, true}},
        {"unknown name", Font::with_name("Microsoft Sans Serif"), {"Tahoma", false, false}},
        // Installed on the system but not loaded: still the fallback.
        {"system family", Font::with_name("DejaVu Sans"), {"Tahoma", false, false}},
        {"generic sans-serif italic",
         Font{text::Family::sans_serif(), text::Weight::Normal, text::Stretch::Normal, text::Style::Italic},
         {"Tahoma", false, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(text::resolve(c.font), c.expect) << c.name;
}

TEST_F(TextSystem, GlyphsComeFromTheMatchedFace) {
    for (const char* name : {"DejaVu Sans", "WineTahoma", "Nonexistent"}) {
        const Font f = Font::with_name(name);
        EXPECT_EQ(lay("Hello", Size::infinity, Alignment::Start, &f)->faces(), std::vector<std::string>{"Tahoma"})
            << name;
    }
    const Font icons = Font::with_name("Material Icons");
    EXPECT_EQ(lay("\uE14B", Size::infinity, Alignment::Start, &icons)->faces(),
              std::vector<std::string>{"Material Icons"});
}

TEST_F(TextSystem, MissingGlyphsComeFromThePlatformFallback) {
    // Tahoma has no Braille; some installed face does.
    auto faces = lay("a\u283F")->faces();
    ASSERT_EQ(faces.size(), 2u);
    std::erase(faces, "Tahoma");
    ASSERT_EQ(faces.size(), 1u);
}

TEST_F(TextSystem, LineHeightRelativeAndAbsolute) {
    EXPECT_FLOAT_EQ(
        lay("x", Size::infinity, Alignment::Start, nullptr, 10, text::LineHeight::relative(1.3f))->min_bounds().height,
        13);
    EXPECT_FLOAT_EQ(
        lay("x", Size::infinity, Alignment::Start, nullptr, 10, text::LineHeight::absolute(20))->min_bounds().height,
        20);
    EXPECT_FLOAT_EQ(lay("a\nb")->min_bounds().height, 30);  // a newline breaks the line
}

TEST_F(TextSystem, WrapsAtWordsWithinTheWidth) {
    const auto one = lay("alpha beta gamma");
    ASSERT_EQ(one->line_count(), 1u);
    const float full = one->min_bounds().width;
    const float alpha_beta = lay("alpha beta")->min_bounds().width;

    const auto wrapped = lay("alpha beta gamma", alpha_beta + 1);
    EXPECT_EQ(wrapped->line_count(), 2u);
    EXPECT_FLOAT_EQ(wrapped->min_bounds().height, 30);
    EXPECT_LE(wrapped->min_bounds().width, alpha_beta + 1);
    const auto runs = wrapped->runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].text, "gamma");
    EXPECT_FLOAT_EQ(runs[1].bounds.y, 15);

    EXPECT_EQ(lay("alpha beta gamma", full + 1)->line_count(), 1u);
    // A word longer than the line is not split.
    EXPECT_EQ(lay("incomprehensibilities", 10)->line_count(), 1u);
}

TEST_F(TextSystem, AlignsLinesWithinTheParagraph) {
    const float w = lay("alpha beta")->min_bounds().width;
    for (auto [align, expect] :
         {std::pair{Alignment::Start, 0.0f}, {Alignment::Center, 0.5f}, {Alignment::End, 1.0f}}) {
        const auto p = lay("alpha beta gamma", w + 1, align);
        const auto runs = p->runs();
        ASSERT_EQ(runs.size(), 2u);
        const float free = p->min_bounds().width - runs[1].bounds.width;
        EXPECT_NEAR(runs[1].bounds.x, free * expect, 0.5) << static_cast<int>(align);
        EXPECT_NEAR(runs[0].bounds.x, 0, 0.5);  // the widest line fills the box
    }
    const auto box = ui::Rectangle{10, 20, 100, 50};
    EXPECT_EQ(text::anchor(box, {40, 10}, Alignment::Center, Alignment::End), (ui::Point{40, 60}));
    EXPECT_EQ(text::anchor(box, {40, 10}, Alignment::Start, Alignment::Center), (ui::Point{10, 40}));
}

TEST_F(TextSystem, HitTestingSpansAndCarets) {
    const text::Span spans[] = {{"Use an ", {}, {}, {}, false, false},
                                {"App-Specific Password", {}, {}, ui::Color::hex(0x0000FF), true, false},
                                {".", {}, {}, {}, false, false}};
    text::Text t;
    t.spans = spans;
    t.size = 9;
    const auto p = text::Paragraph::layout(t);
    EXPECT_EQ(p->content(), "Use an App-Specific Password.");
    const auto runs = p->runs();
    ASSERT_EQ(runs.size(), 3u);
    const float y = p->line_height() / 2;
    EXPECT_EQ(p->hit_span({runs[0].bounds.center().x, y}), 0u);
    EXPECT_EQ(p->hit_span({runs[1].bounds.center().x, y}), 1u);
    EXPECT_EQ(p->hit_span({runs[2].bounds.center().x, y}), 2u);
    EXPECT_EQ(p->hit_span({p->min_bounds().width + 5, y}), std::nullopt);  // past the end of the line
    EXPECT_EQ(p->hit_span({5, p->line_height() + 1}), std::nullopt);       // below the last line

    // Carets: before "App" sits where the second span starts.
    EXPECT_NEAR(p->caret_position(7).x, runs[1].bounds.x, 0.01);
    EXPECT_EQ(p->hit_test({runs[1].bounds.x + 0.5f, y}), 7u);
    EXPECT_EQ(p->hit_test({1000, y}), p->content().size());
}

// Carets and clicks between characters drawn from other faces: each
// boundary (a CJK character is three bytes, an emoji four, in two UTF-16
// units) has a caret of its own, further right than the one before, and a
// click there lands on it; the line wraps between CJK characters, too.
TEST_F(TextSystem, CaretsBetweenCharactersOfOtherScripts) {
    const std::string content = "a\u65E5\uD55C\U0001F44Bb";
    const std::size_t boundaries[] = {0, 1, 4, 7, 11, 12};
    const auto p = lay(content);
    const float y = p->line_height() / 2;
    for (std::size_t i = 0; i < std::size(boundaries); ++i) {
        const ui::Point caret = p->caret_position(boundaries[i]);
        if (i > 0) {
            EXPECT_GT(caret.x, p->caret_position(boundaries[i - 1]).x) << "boundary " << boundaries[i];
        }
        EXPECT_EQ(p->hit_test({caret.x, y}), boundaries[i]);
    }
    const std::string long_line = "\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E";
    const auto wrapped = lay(long_line, lay(long_line)->min_bounds().width / 2);
    EXPECT_GE(wrapped->line_count(), 2u);
}

TEST_F(TextSystem, CacheReusesUnchangedParagraphsAndDropsUnusedOnes) {
    text::Cache cache;
    text::Text a;
    a.content = "same";
    text::Text b = a;
    b.content = "other";
    const auto first = cache.get(a);
    EXPECT_EQ(cache.get(a), first);  // same object, not reshaped
    cache.get(b);
    EXPECT_EQ(cache.stats().misses, 2u);
    EXPECT_EQ(cache.stats().hits, 1u);

    text::Text wider = a;
    wider.bounds.width = 50;
    EXPECT_NE(cache.get(wider), first);  // different inputs, different paragraph

    cache.trim();  // every entry was used since the start
    EXPECT_EQ(cache.stats().entries, 3u);
    cache.get(a);
    cache.trim();  // only `a` was asked for since the last trim
    EXPECT_EQ(cache.stats().entries, 1u);
    EXPECT_EQ(cache.get(a), first);

    // A paragraph a widget still keeps stays through trims it was not asked
    // for in, so a row that moves to another widget finds it; once let go,
    // it is dropped.
    auto kept = cache.get(b);
    cache.trim();
    cache.trim();
    EXPECT_EQ(cache.get(b), kept);
    kept.reset();
    cache.trim();
    cache.trim();
    EXPECT_EQ(cache.stats().entries, 1u);  // `a`, which `first` still holds
}

TEST_F(TextSystem, CacheLetsGoOfParagraphsOnlyMeasuredWithinAFrame) {
    // A frame that lays out far more rows than it keeps (a long log measured
    // row by row) holds a few hundred paragraphs at most, the ones asked for
    // last, beside those a widget keeps: not every one until the frame ends.
    constexpr std::size_t rows = 4096;
    std::vector<std::string> contents;
    for (std::size_t i = 0; i <= rows; ++i) contents.push_back("row " + std::to_string(i));
    const auto text_of = [&](std::size_t i) {
        text::Text t;
        t.content = contents[i];  // a view: `contents` owns the text
        return t;
    };
    text::Cache cache;
    const auto held = cache.get(text_of(0));  // a shown row keeps its paragraph
    std::size_t most = 0;
    for (std::size_t i = 1; i <= rows; ++i) {
        cache.get(text_of(i));
        most = std::max(most, cache.stats().entries);
    }
    EXPECT_LE(most, 600u);

    const auto misses = cache.stats().misses;
    EXPECT_EQ(cache.get(text_of(0)), held);                                  // kept though asked for first
    for (std::size_t i = rows - 100; i <= rows; ++i) cache.get(text_of(i));  // the newest stay
    EXPECT_EQ(cache.stats().misses, misses);
    cache.get(text_of(1));  // the oldest went
    EXPECT_EQ(cache.stats().misses, misses + 1);
}

}  // namespace
