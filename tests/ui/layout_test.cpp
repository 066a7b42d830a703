#include <ui/layout.hpp>
#include <ui/print.hpp>
#include <ui/widgets.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace {

using ui::Alignment;
using ui::Length;
using ui::Limits;
using ui::Node;
using ui::Padding;
using ui::Rectangle;
using ui::Size;
using ui::Sizing;

// A leaf that needs `intrinsic` and remembers the limits it was given; a
// rigid one takes exactly its intrinsic size whatever the limits (as icons do).
struct Block {
    Sizing size;
    Size intrinsic;
    // Mutable because `layout` is const; it holds only the limits of the latest call.
    mutable Limits seen;
    // Comes last so that a block written with three initializers stays non-rigid.
    bool rigid = false;
    Node layout(const Limits& limits) const {
        seen = limits;
        if (rigid) return Node(intrinsic);
        // The limits are narrowed by the block's own lengths before they are resolved, so a shrink
        // axis is already marked as compressed when the size is chosen.
        return Node(limits.width(size.width).height(size.height).resolve(size, intrinsic));
    }
};

const Length fill = Length::fill();
const Length shrink = Length::shrink();

TEST(Limits, NarrowingByLengths) {
    // The minimum is not zero, so that clamping from below shows as well as from above.
    const Limits l(Size{10, 10}, Size{100, 50});
    EXPECT_EQ(l.width(Length::fixed(500)).max().width, 100);  // clamped into the range
    // A fixed length pins both ends of the range: 500 is cut to 100, and minimum and maximum then
    // agree.
    EXPECT_EQ(l.width(Length::fixed(500)).min().width, 100);
    EXPECT_EQ(l.width(Length::fixed(4)).min().width, 10);
    EXPECT_EQ(l.width(fill).max().width, 100);  // fill keeps the range
    EXPECT_EQ(l.width(shrink).min().width, 10);
    // Shrink leaves the numbers alone and only marks the axis as compressed; `resolve` reads that
    // mark later.
    EXPECT_TRUE(l.height(shrink).compress_height());
    EXPECT_EQ(l.shrink(Padding::all(30)).min(), (Size{0, 0}));  // never below zero
    // Padding counts on both sides: 100 - 60 leaves 40, while 50 - 60 would be negative and
    // becomes 0.
    EXPECT_EQ(l.shrink(Padding::all(30)).max(), (Size{40, 0}));
}

TEST(Limits, Resolving) {
    const Limits l(Size{0, 0}, Size{100, 50});
    EXPECT_EQ(l.resolve(fill, fill, {10, 10}), (Size{100, 50}));
    // Content of 70 is cut to the maximum of 50, just as the fixed 90 is below.
    EXPECT_EQ(l.resolve(shrink, shrink, {10, 70}), (Size{10, 50}));
    EXPECT_EQ(l.resolve(Length::fixed(30), Length::fixed(90), {}), (Size{30, 50}));
    // A compressed axis (inside something that shrinks) resolves fill like shrink.
    EXPECT_EQ(l.height(shrink).resolve(fill, fill, {10, 10}), (Size{100, 10}));
    // Fill with no finite maximum takes what the content needs.
    EXPECT_EQ(Limits::none().resolve(fill, fill, {7, 8}), (Size{7, 8}));
}

struct PaddedCase {
    const char* name;
    Size max;
    Sizing sizing;
    // In the order top, right, bottom, left.
    Padding padding;
    // Size of the rigid child, which it keeps even when the padding leaves it less room.
    Size content;
    Rectangle expect_node;
    Rectangle expect_content;
};

class Padded : public ::testing::TestWithParam<PaddedCase> {};

TEST_P(Padded, PlacesAndSizes) {
    const auto& c = GetParam();
    // Rigid, so that the content can exceed its limits. In the "cut" case, padding of 20 a side
    // leaves nothing of 30; a block obeying those limits would collapse to zero and the padding
    // would never have to give way.
    Block content{{shrink, shrink}, c.content, {}, true};
    const Node n = ui::layout::padded(Limits(Size{}, c.max), c.sizing.width, c.sizing.height, c.padding,
                                      [&](const Limits& l) { return content.layout(l); });
    EXPECT_EQ(n.bounds, c.expect_node);
    // Stops the test here, since the next line reads the first child.
    ASSERT_EQ(n.children.size(), 1u);
    EXPECT_EQ(n.children[0].bounds, c.expect_content);
}

// Rectangles are x, y, width, height. In the "shrink" case the node is 4 + 20 + 2 = 26 wide and 1
// + 10 + 3 = 14 high, with the content at (4, 1).
INSTANTIATE_TEST_SUITE_P(
    Layout, Padded,
    ::testing::Values(
        PaddedCase{"shrink", {200, 200}, {shrink, shrink}, {1, 2, 3, 4}, {20, 10}, {0, 0, 26, 14}, {4, 1, 20, 10}},
        PaddedCase{"fill", {200, 100}, {fill, fill}, Padding::all(3), {20, 10}, {0, 0, 200, 100}, {3, 3, 20, 10}},
        PaddedCase{"fixed",
                   {200, 100},
                   {Length::fixed(72), Length::fixed(23)},
                   Padding::all(3),
                   {20, 10},
                   {0, 0, 72, 23},
                   {3, 3, 20, 10}},
        // Only 10 pixels are free: left takes them all, right gets none.
        PaddedCase{"cut", {30, 30}, {shrink, shrink}, Padding::all(20), {20, 20}, {0, 0, 30, 30}, {10, 10, 20, 20}},
        // Left 4 of 6 free, right the 2 left over; top 3 of 5 free, bottom 2.
        PaddedCase{"partial cut", {26, 15}, {shrink, shrink}, {3, 5, 5, 4}, {20, 10}, {0, 0, 26, 15}, {4, 3, 20, 10}},
        // Content larger than the maximum: no padding survives.
        PaddedCase{"overflow", {10, 10}, {shrink, shrink}, Padding::all(5), {20, 20}, {0, 0, 10, 10}, {0, 0, 20, 20}}),
    [](const auto& info) {
        // Test names cannot hold spaces, so "partial cut" becomes "partial_cut"; names must also
        // stay unique within the table.
        std::string n = info.param.name;
        for (auto& ch : n) ch = ch == ' ' ? '_' : ch;
        return n;
    });

TEST(Padded, ContentSeesLimitsShrunkByPadding) {
    Block content{{fill, fill}, {}, {}};
    ui::layout::padded(Limits(Size{}, Size{100, 60}), fill, fill, {1, 2, 3, 4},
                       [&](const Limits& l) { return content.layout(l); });
    // 100 - 4 - 2 = 94 across and 60 - 1 - 3 = 56 down.
    EXPECT_EQ(content.seen.max(), (Size{94, 56}));
}

struct FlexCase {
    const char* name;
    ui::layout::Axis axis;
    Size max;
    // The container's own lengths; those of the children are in their blocks.
    Sizing flex;
    Padding padding;
    float spacing;
    // Places children across the axis: horizontally in a column, vertically in a row.
    Alignment align;
    std::vector<Block> children;
    Size expect_size;
    // One rectangle per child, in the order of `children`.
    std::vector<Rectangle> expect;
};

class Flex : public ::testing::TestWithParam<FlexCase> {};

TEST_P(Flex, SharesSpace) {
    // A copy, because laying out a block writes its `seen`; the shared parameter stays as it was.
    auto c = GetParam();
    const Node n = ui::layout::flex(
        c.axis, Limits(Size{}, c.max), c.flex.width, c.flex.height, c.padding, c.spacing, c.align, c.children.size(),
        [&](std::size_t i) { return c.children[i].size; },
        [&](std::size_t i, const Limits& l) { return c.children[i].layout(l); });
    EXPECT_EQ(n.size(), c.expect_size);
    // Guards the loop below, which indexes the node's children by the expected count.
    ASSERT_EQ(n.children.size(), c.expect.size());
    for (std::size_t i = 0; i < c.expect.size(); ++i) EXPECT_EQ(n.children[i].bounds, c.expect[i]) << "child " << i;
}

using ui::layout::Axis;
// The blocks here are not rigid, so they obey the limits they get. Portions: 100 - 20 leaves 80,
// split 1:3 into 20 and 60. Centre: (100 - 10) / 2 = 45 and (100 - 40) / 2 = 30, the second child
// starting at 10 + 2 = 12. End: the column is as wide as its widest child, 40, so the narrow one
// starts at 30. Overflow: the first child is cut from 40 to 30, and the fill child keeps its width
// but gets height 0.
INSTANTIATE_TEST_SUITE_P(
    Layout, Flex,
    ::testing::Values(FlexCase{"row_shrink_children_with_spacing_and_padding",
                               Axis::Horizontal,
                               {300, 100},
                               {shrink, shrink},
                               {1, 2, 3, 4},
                               5,
                               Alignment::Start,
                               {{{shrink, shrink}, {10, 20}, {}}, {{shrink, shrink}, {30, 8}, {}}},
                               {4 + 10 + 5 + 30 + 2, 1 + 20 + 3},
                               {{4, 1, 10, 20}, {19, 1, 30, 8}}},
                      // Fill children share what the shrink ones leave, by portion (1:3).
                      FlexCase{"row_fill_portions",
                               Axis::Horizontal,
                               {100, 50},
                               {fill, shrink},
                               {},
                               0,
                               Alignment::Start,
                               {{{fill, shrink}, {0, 5}, {}},
                                {{shrink, shrink}, {20, 5}, {}},
                                {{Length::fill_portion(3), shrink}, {0, 5}, {}}},
                               {100, 5},
                               {{0, 0, 20, 5}, {20, 0, 20, 5}, {40, 0, 60, 5}}},
                      FlexCase{"column_centre_alignment",
                               Axis::Vertical,
                               {100, 100},
                               {fill, shrink},
                               {},
                               2,
                               Alignment::Center,
                               {{{shrink, shrink}, {10, 10}, {}}, {{shrink, shrink}, {40, 10}, {}}},
                               {100, 22},
                               {{45, 0, 10, 10}, {30, 12, 40, 10}}},
                      FlexCase{"column_end_alignment_in_shrink_width",
                               Axis::Vertical,
                               {100, 100},
                               {shrink, shrink},
                               {},
                               0,
                               Alignment::End,
                               {{{shrink, shrink}, {10, 10}, {}}, {{shrink, shrink}, {40, 10}, {}}},
                               {40, 20},
                               {{30, 0, 10, 10}, {0, 10, 40, 10}}},
                      // In a row that shrinks vertically, a child filling the height takes the
                      // height of its siblings instead of the whole window.
                      FlexCase{"row_cross_fill_takes_sibling_height",
                               Axis::Horizontal,
                               {300, 400},
                               {shrink, shrink},
                               {},
                               0,
                               Alignment::Start,
                               {{{shrink, shrink}, {20, 23}, {}}, {{Length::fixed(2), fill}, {}, {}}},
                               {22, 23},
                               {{0, 0, 20, 23}, {20, 0, 2, 23}}},
                      // Fill children get nothing when shrink children already take it all.
                      FlexCase{"column_fill_after_overflow",
                               Axis::Vertical,
                               {50, 30},
                               {fill, fill},
                               {},
                               0,
                               Alignment::Start,
                               {{{shrink, shrink}, {10, 40}, {}}, {{fill, fill}, {}, {}}},
                               {50, 30},
                               {{0, 0, 10, 30}, {0, 30, 50, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
