// One message's round trip through the runtime with five open windows: update,
// every window's view rebuilt and diffed, laid out, and drawn at scale 2.

#include <ui/backend/headless/runtime.hpp>
#include <ui/testing.hpp>
#include <ui/widgets.hpp>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The application state that update changes and the views read; every window is drawn from the
// same instance, so one change to it reaches all of them.
struct State {
    int counter = 0;
    std::vector<ui::window::Id> windows;
};
using Msg = int;

// A buddy-list-shaped window: a title, forty rows with a press area, a status line.
ui::Element<Msg> view(const State& s, ui::window::Id) {
    ui::Column<Msg> rows;
    rows.add(ui::Container<Msg>(ui::Element<Msg>(ui::Text<Msg>("Buddy List").color(ui::Color::white())))
                 .width(ui::Length::fill())
                 .style(ui::background(ui::Color::hex(0x000080))));
    // Each row's press message is its index, 0 to 39.
    for (int i = 0; i < 40; ++i) {
        rows.add(
            ui::MouseArea<Msg>(ui::Element<Msg>(ui::Text<Msg>("buddy" + std::to_string(i) + ".bsky.social").size(11)))
                .on_press(i));
    }
    // The only text here that depends on the state, so between two messages the rebuilt tree
    // differs in this line alone.
    rows.add(ui::Text<Msg>(std::to_string(s.counter) + " updates").size(11));
    return ui::Container<Msg>(ui::Element<Msg>(std::move(rows)))
        .width(ui::Length::fill())
        .height(ui::Length::fill())
        .style(ui::background(ui::Color::hex(0xC0C0C0)));
}

void BM_MessageRoundTripFiveWindows(benchmark::State& state) {
    // Qt reads the platform when its application object is created, so this comes first; the final
    // 0 keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::testing::load_fonts();
    ui::headless::Runtime<State, Msg> rt(ui::daemon(
                                             [] {
                                                 State s;
                                                 std::vector<ui::Task<Msg>> opens;
                                                 for (int i = 0; i < 5; ++i) {
                                                     ui::window::Settings settings;
                                                     // Logical units: at the scale factor of 2 set below,
                                                     // each window covers 360 x 900 pixels.
                                                     settings.size = {180, 450};
                                                     settings.decorations = false;
                                                     // The id is known before the task has run, so the
                                                     // state can record it right away.
                                                     auto [id, task] = ui::window::open(settings);
                                                     s.windows.push_back(id);
                                                     // Opening yields a window id, but the program's
                                                     // messages are ints; -1 lies outside the row indexes
                                                     // 0 to 39.
                                                     opens.push_back(
                                                         std::move(task).map([](ui::window::Id) { return -1; }));
                                                 }
                                                 return std::pair(std::move(s), ui::Task<Msg>::batch(std::move(opens)));
                                             },
                                             [](State& s, Msg) {
                                                 // The message's value is ignored, so any message, a
                                                 // row press or -1, raises the counter by one.
                                                 ++s.counter;
                                                 return ui::Task<Msg>::none();
                                             },
                                             view)
                                             .scale_factor([](const State&, ui::window::Id) { return 2.0f; }));
    // Works off the opening tasks before timing starts, so the loop measures message handling and
    // not window creation.
    rt.run_until_idle();
    for (auto _ : state) {
        rt.deliver(1);  // update, rebuild, layout and draw of all five windows
    }
    // Read from the runtime rather than written as 5, so the report shows how many windows the
    // timing really covered.
    state.counters["windows"] = static_cast<double>(rt.windows().size());
}
BENCHMARK(BM_MessageRoundTripFiveWindows)->Unit(benchmark::kMicrosecond);

}  // namespace
