#include <ui/testing.hpp>
#include <ui/widgets.hpp>
#include <ui/widgets/keyed.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ui::Length;
using M = std::string;
using Harness = ui::testing::Harness<M>;
using El = ui::Element<M>;

// A column of 20-pixel rows in the given order; each publishes its name on a
// press and "open <name>" on a double click; keyed by name or not.
El rows(const std::vector<std::string>& order, bool keyed) {
    auto column = ui::Column<M>();
    for (const auto& name : order) {
        El row = ui::MouseArea<M>(El(ui::Space<M>(Length::fixed(100), Length::fixed(20))))
                     .on_press(name)
                     .on_double_click("open " + name)
                     .on_enter("enter " + name);
        column = std::move(column).push(keyed ? El(ui::keyed<M>(name, std::move(row))) : std::move(row));
    }
    return column;
}

struct Case {
    const char* name;
    bool keyed;
    std::vector<std::string> second_click;
};

TEST(Keyed, ARowThatMovesIntoPlaceBetweenTwoClicksIsNotDoubleClicked) {
    // Without keys the state tree matches rows by place, and "b" inherits
    // the first click on "a": the fault keys are there for.
    const Case cases[] = {
        {"by place", false, {"b", "open b"}},
        {"keyed", true, {"b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::time::ManualClock clock;
        std::vector<std::string> order = {"a", "b"};
        Harness h({100, 100}, [&] { return rows(order, c.keyed); });
        EXPECT_THAT(h.click({50, 10}), ElementsAre("enter a", "a"));
        order = {"b", "a"};
        h.rebuild();
        clock.advance(100ms);
        auto second = h.click({50, 10});
        std::erase_if(second, [](const M& m) { return m.starts_with("enter"); });
        EXPECT_EQ(second, c.second_click);
    }
}

TEST(Keyed, TheSameKeyKeepsTheStateAndItsChildrenDiffAsUsual) {
    ui::time::ManualClock clock;
    std::vector<std::string> order = {"a", "b"};
    Harness h({100, 100}, [&] { return rows(order, true); });
    h.click({50, 30});
    order = {"a", "b", "c"};  // a row added below keeps the others' state
    h.rebuild();
    clock.advance(100ms);
    EXPECT_THAT(h.click({50, 30}), ElementsAre("b", "open b"));
}

TEST(Keyed, AHoverDoesNotPassToTheRowTakingItsPlace) {
    std::vector<std::string> order = {"a", "b"};
    Harness h({100, 100}, [&] { return rows(order, true); });
    EXPECT_THAT(h.move_to({50, 10}), ElementsAre("enter a"));
    order = {"b", "a"};
    h.rebuild();
    // "b" is now under the pointer: it is entered, as a fresh row is.
    EXPECT_THAT(h.move_to({51, 10}), ElementsAre("enter b"));
}

}  // namespace
