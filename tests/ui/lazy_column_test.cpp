#include <ui/operations/scrollable.hpp>
#include <ui/testing.hpp>
#include <ui/widgets.hpp>
#include <ui/widgets/lazy_column.hpp>
#include <ui/widgets/scrollable.hpp>

#include <gtest/gtest.h>

#include <QImage>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using ui::Length;
using ui::lazy::RowKey;

struct Pressed {
    int row = 0;
    bool operator==(const Pressed&) const = default;
};
struct Entered {
    int row = 0;
    bool operator==(const Entered&) const = default;
};
struct Left {
    int row = 0;
    bool operator==(const Left&) const = default;
};
using Msg = std::variant<Pressed, Entered, Left>;

// A 100 x 100 window scrolling through rows labelled "row n", each of its
// own height and pressable, as a lazy column or as a plain column.
struct Rows {
    std::vector<float> heights;
    std::vector<std::uint64_t> ids;        // the row's identity; its index by default
    std::vector<std::uint64_t> revisions;  // bumped when a row's height changes
    std::optional<ui::lazy::Keys> keys;    // the lazy column's keys, when not made from `ids` and `revisions`
    bool lazy = true;
    bool hover_messages = false;  // rows tell when the pointer enters and leaves them
    int builds = 0;               // rows built by the lazy column, measured or shown

    explicit Rows(std::size_t n, float height = 30) : heights(n, height), revisions(n) {
        for (std::size_t i = 0; i < n; ++i) ids.push_back(i);
    }

    ui::Element<Msg> row(std::size_t i) const {
        const int n = static_cast<int>(ids[i]);
        auto area =
            ui::MouseArea<Msg>(ui::Text<Msg>("row " + std::to_string(n)).height(heights[i])).on_press(Pressed{n});
        if (!hover_messages) return area;
        return std::move(area).on_enter(Entered{n}).on_exit(Left{n});
    }

    ui::Element<Msg> view() {
        ui::Element<Msg> content = [&]() -> ui::Element<Msg> {
            if (!lazy) {
                ui::Column<Msg> column;
                for (std::size_t i = 0; i < heights.size(); ++i) column.add(row(i));
                return std::move(column).width(Length::fill());
            }
            std::vector<RowKey> made;
            for (std::size_t i = 0; i < heights.size(); ++i) made.push_back({ids[i], revisions[i]});
            return ui::LazyColumn<Msg>(keys.value_or(ui::lazy::Keys(made)),
                                       [this](const RowKey& key) {
                                           ++builds;
                                           for (std::size_t i = 0; i < ids.size(); ++i) {
                                               if (ids[i] == key.id) return row(i);
                                           }
                                           return row(0);
                                       })
                .width(Length::fill());
        }();
        return ui::Scrollable<Msg>(std::move(content))
            .id("rows")
            .height(Length::fill())
            .scrollbar(ui::scrollable::Scrollbar{0, 0, 0});
    }
};

struct Window {
    Rows rows;
    ui::testing::Harness<Msg> h{{100, 100}, [this] { return rows.view(); }};

    explicit Window(Rows r) : rows(std::move(r)) { h.rebuild(); }

    void scroll_to(float y) {
        auto op = ui::operation::scroll_to("rows", {0, y});
        h.operate(*op);
    }
    void to_bottom() {
        auto op = ui::operation::snap_to("rows", {0, 1});
        h.operate(*op);
    }
    std::vector<std::string> drawn() {
        std::vector<std::string> out;
        for (const auto& t : h.texts()) out.push_back(t.text);
        return out;
    }
    const ui::widget::Tree& column_tree() const { return h.tree().children[0]; }
    const ui::lazy::State& state() const { return column_tree().state.get<ui::lazy::State>(); }
    // The rows laid out now.
    std::size_t laid_out() const { return h.layout().children[0].children.size(); }
    float content_height() const { return h.layout().children[0].bounds.height; }
};

std::vector<std::string> labels(int first, int last) {
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i) out.push_back("row " + std::to_string(i));
    return out;
}

TEST(LazyColumn, LaysOutOnlyTheRowsInViewAndMeasuresEachRowOnce) {
    Window w(Rows(1000));
    EXPECT_EQ(w.content_height(), 30000);
    EXPECT_EQ(w.laid_out(), 4u);  // rows 0..3 meet 0..100
    EXPECT_EQ(w.drawn(), labels(0, 3));
    EXPECT_EQ(w.state().measurements, 1000u);

    // Rebuilt views measure nothing again and build only what shows.
    w.rows.builds = 0;
    for (int i = 0; i < 5; ++i) w.h.rebuild();
    EXPECT_EQ(w.state().measurements, 1000u);
    EXPECT_EQ(w.rows.builds, 5 * 4);
    EXPECT_EQ(w.column_tree().children.size(), 4u);
}

TEST(LazyColumn, MeasuringALongColumnHoldsFewParagraphs) {
    // The first layout measures every row: the paragraphs laid out only for
    // a row's size are let go of as it goes, not held until the frame ends.
    Window w(Rows(4000));
    EXPECT_EQ(w.state().measurements, 4000u);
    EXPECT_LE(w.h.renderer().cache().stats().entries, 600u);
    EXPECT_EQ(w.drawn(), labels(0, 3));
}

TEST(LazyColumn, ScrollingBringsTheRowsAtTheNewOffset) {
    struct Case {
        const char* name;
        std::function<void(Window&)> scroll;
        std::vector<std::string> shown;
        std::optional<int> pressed_at_10;  // the row a press 10 pixels in and down the window reaches
    };
    const std::vector<Case> cases = {
        {"to pixels", [](Window& w) { w.scroll_to(300); }, labels(10, 13), 10},
        {"between rows", [](Window& w) { w.scroll_to(335); }, labels(11, 14), 11},
        {"to the bottom", [](Window& w) { w.to_bottom(); }, labels(96, 99), 97},
        {"by the wheel",
         [](Window& w) {
             w.h.move_to({50, 50});
             w.h.send(ui::mouse::WheelScrolled{ui::mouse::ScrollDelta::pixels(0, -95)});
         },
         labels(3, 6), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(Rows(100));
        c.scroll(w);
        EXPECT_EQ(w.drawn(), c.shown);
        if (!c.pressed_at_10) continue;
        const auto pressed = w.h.click({10, 10});
        ASSERT_EQ(pressed.size(), 1u);
        EXPECT_EQ(std::get<Pressed>(pressed[0]).row, *c.pressed_at_10);
    }
}

TEST(LazyColumn, KeepsTheHeightsOfRowsOutOfView) {
    Rows rows(60);
    for (std::size_t i = 0; i < rows.heights.size(); ++i) rows.heights[i] = 10 + static_cast<float>(i % 4) * 10;
    Window w(std::move(rows));
    EXPECT_EQ(w.content_height(), 15 * (10 + 20 + 30 + 40));
    w.to_bottom();
    // The last row (40 high) ends at the window's bottom edge.
    const auto last = w.h.find_text("row 59");
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->y, 60);
    EXPECT_EQ(w.drawn(), labels(56, 59));
}

TEST(LazyColumn, RemeasuresOnlyRowsWhoseKeyChanged) {
    Window w(Rows(100));
    const auto measured = w.state().measurements;

    // A row grows: its new revision is measured, the rows below move down.
    w.rows.heights[1] = 50;
    w.rows.revisions[1] = 1;
    w.h.rebuild();
    EXPECT_EQ(w.state().measurements, measured + 1);
    EXPECT_EQ(w.content_height(), 3020);
    EXPECT_EQ(w.drawn(), labels(0, 2));

    // A height changed without a new revision is not seen: the key says
    // what the row shows.
    w.rows.heights[2] = 60;
    w.h.rebuild();
    EXPECT_EQ(w.state().measurements, measured + 1);
    EXPECT_EQ(w.content_height(), 3020);

    // Rows added at either end are measured, the others keep their heights.
    w.rows.heights.insert(w.rows.heights.begin(), 30);
    w.rows.ids.insert(w.rows.ids.begin(), 1000);
    w.rows.revisions.insert(w.rows.revisions.begin(), 0);
    w.rows.heights.push_back(30);
    w.rows.ids.push_back(1001);
    w.rows.revisions.push_back(0);
    w.h.rebuild();
    EXPECT_EQ(w.state().measurements, measured + 3);
    EXPECT_EQ(w.content_height(), 3080);
    EXPECT_EQ(w.drawn(), (std::vector<std::string>{"row 1000", "row 0", "row 1"}));

    // A new width measures every row again.
    w.h.resize({120, 100});
    EXPECT_EQ(w.state().measurements, measured + 3 + 102);
}

TEST(LazyColumn, ComparesKeysOnlyInChunksItHasNotSeen) {
    // Ten chunks of 100 rows; each case replaces the fifth.
    std::vector<ui::lazy::Keys::Chunk> chunks;
    for (std::uint64_t c = 0; c < 10; ++c) {
        auto keys = std::make_shared<std::vector<RowKey>>();
        for (std::uint64_t i = 0; i < 100; ++i) keys->push_back({c * 100 + i, 0});
        chunks.push_back(std::move(keys));
    }
    struct Case {
        const char* name;
        std::function<void(std::vector<RowKey>&)> change;
        std::size_t measured;  // rows measured again
        float height;          // of the content after
    };
    const std::vector<Case> cases = {
        {"the same keys in a new chunk", [](std::vector<RowKey>&) {}, 0, 30000},
        {"a row's revision", [](std::vector<RowKey>& k) { k[50].revision = 1; }, 1, 30000},
        {"a row added", [](std::vector<RowKey>& k) { k.push_back({5000, 0}); }, 1, 30030},
        {"a row removed", [](std::vector<RowKey>& k) { k.erase(k.begin() + 3); }, 0, 29970},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows rows(1000);
        rows.keys = ui::lazy::Keys(chunks);
        Window w(std::move(rows));
        const auto measured = w.state().measurements;
        auto changed = chunks;
        auto fifth = *chunks[4];
        c.change(fifth);
        changed[4] = std::make_shared<const std::vector<RowKey>>(std::move(fifth));
        w.rows.keys = ui::lazy::Keys(std::move(changed));
        w.h.rebuild();
        EXPECT_EQ(w.state().measurements, measured + c.measured);
        EXPECT_EQ(w.content_height(), c.height);
        w.to_bottom();
        EXPECT_EQ(w.drawn(), labels(996, 999)) << "the rows after the chunk moved with it";
    }
}

TEST(LazyColumn, ARowScrolledOutOfViewHearsThePointerLeave) {
    Rows rows(100);
    rows.hover_messages = true;
    Window w(std::move(rows));
    // Rows are as wide as their labels.
    EXPECT_EQ(w.h.move_to({10, 50}), (std::vector<Msg>{Entered{1}}));
    // The wheel takes row 1 out of the laid-out rows; the next event tells
    // it that the pointer left, as a column's row would hear.
    w.h.send(ui::mouse::WheelScrolled{ui::mouse::ScrollDelta::pixels(0, -95)});
    EXPECT_EQ(w.drawn(), labels(3, 6));
    const auto next = w.h.move_to({10, 51});
    EXPECT_NE(std::ranges::find(next, Msg(Left{1})), next.end());
    EXPECT_NE(std::ranges::find(next, Msg(Entered{4})), next.end());
    // Told once: rows scrolled away since hear nothing more.
    w.scroll_to(2000);
    const auto later = w.h.move_to({10, 52});
    EXPECT_EQ(std::ranges::count(later, Msg(Left{1})), 0);
    EXPECT_EQ(std::ranges::count(later, Msg(Left{4})), 1);
}

TEST(LazyColumn, RowStateFollowsItsIdWhenRowsShift) {
    // A row's state (here that the pointer is over it) survives a row
    // inserted above it.
    Window w(Rows(10));
    const auto at = w.h.find_text("row 0")->center();
    w.h.click(at);
    w.rows.heights.insert(w.rows.heights.begin(), 10);
    w.rows.ids.insert(w.rows.ids.begin(), 1000);
    w.rows.revisions.insert(w.rows.revisions.begin(), 0);
    w.h.rebuild();
    const auto& state = w.column_tree().children[1].state.get<ui::MouseAreaState>();
    EXPECT_TRUE(state.is_hovered);
    EXPECT_EQ(state.cursor_position, at);
}

TEST(LazyColumn, DrawsTheSamePixelsAsAColumn) {
    Rows rows(300);
    for (std::size_t i = 0; i < rows.heights.size(); ++i) rows.heights[i] = 12 + static_cast<float>(i % 5) * 7;
    Rows plain = rows;
    plain.lazy = false;
    Window lazy(std::move(rows));
    Window column(std::move(plain));
    for (const float y : {0.0f, 17.0f, 1000.0f, 5000.0f}) {
        SCOPED_TRACE(y);
        lazy.scroll_to(y);
        column.scroll_to(y);
        EXPECT_EQ(lazy.h.render(), column.h.render());
    }
}

}  // namespace
