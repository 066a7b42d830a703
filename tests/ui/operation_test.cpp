#include <ui/print.hpp>
#include <ui/testing.hpp>
#include <ui/widgets.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using M = std::string;
using ui::Length;
using ui::Rectangle;

// Records the containers an operation walk meets; optionally stops at the
// first one with an id and asks for a second pass.
struct Recorder : ui::operation::Operation {
    std::vector<std::pair<bool, Rectangle>> seen;  // (has id, bounds)
    std::optional<ui::widget::Id> stop_at;
    int* passes = nullptr;

    void container(const ui::widget::Id* id, const Rectangle& bounds,
                   ui::FunctionRef<void(Operation&)> children) override {
        seen.emplace_back(id != nullptr, bounds);
        if (stop_at && id && *id == *stop_at) return;  // do not go inside
        children(*this);
    }
    std::unique_ptr<Operation> finish() override {
        if (passes && ++*passes < 2) {
            auto next = std::make_unique<Recorder>();
            next->passes = passes;
            return next;
        }
        return nullptr;
    }
};

TEST(Operations, WalkContainersWithIdsAndBoundsAndChainPasses) {
    ui::testing::Harness<M> h({100, 100}, [] {
        return ui::Column<M>()
            .push(ui::container<M>(ui::container<M>(ui::Space<M>(Length::fixed(10), Length::fixed(10))))
                      .id("outer")
                      .padding(5))
            .push(ui::container<M>(ui::Space<M>(Length::fixed(30), Length::fixed(5))));
    });
    Recorder all;
    h.operate(all);
    ASSERT_EQ(all.seen.size(), 4u);  // the column, "outer", its inner container, the second one
    EXPECT_FALSE(all.seen[0].first);
    EXPECT_TRUE(all.seen[1].first);
    EXPECT_EQ(all.seen[1].second, (Rectangle{0, 0, 20, 20}));
    EXPECT_EQ(all.seen[2].second, (Rectangle{5, 5, 10, 10}));
    EXPECT_EQ(all.seen[3].second, (Rectangle{0, 20, 30, 5}));

    Recorder pruned;
    pruned.stop_at = ui::widget::Id("outer");
    h.operate(pruned);
    EXPECT_EQ(pruned.seen.size(), 3u);

    int passes = 0;
    Recorder chained;
    chained.passes = &passes;
    h.operate(chained);
    EXPECT_EQ(passes, 2);  // the first walk and the one it chained to
}

TEST(Themes, ExtendedPaletteFollowsTheRule) {
    const ui::Palette classic{ui::Color::hex(0xC0C0C0), ui::Color::hex(0x000000), ui::Color::hex(0x0000FF),
                              ui::Color::hex(0x00FF00), ui::Color::hex(0xFFFF00), ui::Color::hex(0xFF0000)};
    const auto theme = ui::Theme::custom("classic-2000", classic);
    EXPECT_EQ(theme.name(), "classic-2000");
    EXPECT_EQ(theme.palette(), classic);
    const auto& e = theme.extended_palette();
    EXPECT_FALSE(e.is_dark);
    EXPECT_EQ(e.primary.base.color, classic.primary);
    EXPECT_EQ(e.primary.base.text, ui::Color::white());  // white reads better on pure blue
    EXPECT_EQ(e.warning.base.text, ui::Color::black());  // black on yellow
    EXPECT_EQ(e.background.base.color, classic.background);
    // Weak shades lean towards the page, strong ones towards the text.
    EXPECT_GT(e.primary.weak.color.r, classic.primary.r);
    EXPECT_LT(e.primary.strong.color.b, classic.primary.b);
    EXPECT_TRUE(ui::Theme::dark().extended_palette().is_dark);
    EXPECT_EQ(ui::Theme::custom("classic-2000", classic), theme);
}

}  // namespace
