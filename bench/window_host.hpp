#pragma once
// One of the application's windows alone in a headless runtime at scale 2,
// drawn as the program draws it.

#include <quev_core/app.hpp>

#include <ui/backend/headless/runtime.hpp>
#include <ui/testing.hpp>

#include <cstdlib>
#include <memory>
#include <utility>

namespace bench {

template <class W>
struct WindowHost {
    std::unique_ptr<W> window;
};

template <class W>
using HostRuntime = ui::headless::Runtime<WindowHost<W>, quev_core::Message>;

// The window `make` gives, opened at `size` and run until idle.
template <class W, class Make>
std::unique_ptr<HostRuntime<W>> host_window(Make make, ui::Size size) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::testing::load_fonts();
    using Host = WindowHost<W>;
    auto rt = std::make_unique<HostRuntime<W>>(
        ui::daemon(
            [make = std::move(make), size] {
                Host h{make()};
                ui::window::Settings settings;
                settings.size = size;
                settings.decorations = false;
                auto [id, open] = ui::window::open(settings);
                return std::pair(std::move(h),
                                 std::move(open).map([](ui::window::Id) { return quev_core::Message{}; }));
            },
            [](Host& h, quev_core::Message m) { return h.window->update(std::move(m)); },
            [](const Host& h, ui::window::Id id) { return h.window->view(id); })
            .theme([](const Host& h, ui::window::Id) { return h.window->theme(); })
            .scale_factor([](const Host&, ui::window::Id) { return 2.0f; }));
    rt->run_until_idle();
    return rt;
}

}  // namespace bench
