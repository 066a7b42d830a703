#pragma once
// A small application for runtime tests: messages are strings, every one is
// logged, and a test decides the task each message leads to.

#include <ui/backend/headless/runtime.hpp>
#include <ui/testing.hpp>
#include <ui/widgets.hpp>
#include <ui/widgets/text_input.hpp>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

namespace script {

using Msg = std::string;
using Task = ui::Task<Msg>;
using Element = ui::Element<Msg>;

struct App {
    std::vector<Msg> log;
    std::function<Task(App&, const Msg&)> react;
    std::function<Element(const App&, ui::window::Id)> view;
    std::function<ui::Subscription<Msg>(const App&)> subscription;
    std::vector<ui::window::Id> windows;  // opened through `open`, in order
    mutable int views = 0;                // calls of view, all windows
    bool in_update = false;
    bool reentered = false;
};

inline std::string opened(ui::window::Id id) { return fmt::format("opened {}", id.value()); }
inline std::string closed(ui::window::Id id) { return fmt::format("closed {}", id.value()); }

// Opens a window: its id goes into `app.windows` at once, and the task yields
// "opened <id>" once it exists.
inline Task open(App& app, ui::window::Settings settings) {
    auto [id, task] = ui::window::open(std::move(settings));
    app.windows.push_back(id);
    return std::move(task).map([](ui::window::Id i) { return opened(i); });
}

inline ui::window::Settings sized(float w, float h) {
    ui::window::Settings s;
    s.size = {w, h};
    s.decorations = false;
    return s;
}

// Default view: a filling area of the window's colour.
inline Element blank(const App&, ui::window::Id) {
    return ui::Container<Msg>(ui::Element<Msg>(ui::Space<Msg>(ui::Length::fill(), ui::Length::fill())))
        .width(ui::Length::fill())
        .height(ui::Length::fill());
}

// An empty text input filling a 200 x 30 window: white, and its caret black at x = 5.
inline Element caret_field(const App&, ui::window::Id) {
    return ui::TextInput<Msg>("", "")
        .on_input([](std::string s) { return s; })
        .size(12)
        .style([](const ui::Theme&, ui::text_input::Status) {
            ui::text_input::Style st;
            st.background = ui::Background(ui::Color::white());
            st.value = ui::Color::black();
            return st;
        });
}
inline bool caret_shown(const QImage& frame) { return ui::testing::pixel(frame, 5, 15) == 0xFF000000u; }

// The daemon: `first` is the boot task, made from the fresh app.
inline auto daemon(App app, std::function<Task(App&)> first, float scale = 1) {
    return ui::daemon(
               [app = std::move(app), first = std::move(first)]() mutable {
                   App a = std::move(app);
                   Task t = first ? first(a) : Task();
                   return std::pair<App, Task>(std::move(a), std::move(t));
               },
               [](App& a, Msg m) {
                   if (a.in_update) a.reentered = true;
                   a.in_update = true;
                   a.log.push_back(m);
                   Task t = a.react ? a.react(a, m) : Task();
                   a.in_update = false;
                   return t;
               },
               [](const App& a, ui::window::Id id) {
                   a.views++;
                   return a.view ? a.view(a, id) : blank(a, id);
               })
        .subscription([](const App& a) { return a.subscription ? a.subscription(a) : ui::Subscription<Msg>(); })
        .title([](const App&, ui::window::Id id) { return fmt::format("window {}", id.value()); })
        .scale_factor([scale](const App&, ui::window::Id) { return scale; });
}

using Runtime = ui::headless::Runtime<App, Msg>;

}  // namespace script
