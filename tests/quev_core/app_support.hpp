#pragma once
// The App on the headless backend for routing tests: a Sign On window as at
// start, no service client (tests deliver its results), and a log of every
// message that reaches `App::update`.

#include <quev_core/app.hpp>
#include <quev_core/windows/sign_on.hpp>

#include <quev_client/async/channel.hpp>

#include <ui/backend/headless/runtime.hpp>
#include <ui/testing.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace app_test {

using quev_core::App;
using quev_core::Message;
namespace am = quev_core::message;
namespace bm = quev_client::bluesky::message;
namespace wm = quev_core::window::message;
using Runtime = ui::headless::Runtime<App, Message>;

inline ui::Daemon<App, Message> logged_daemon(std::function<std::pair<App, quev_core::Task>()> boot,
                                              std::shared_ptr<std::vector<std::string>> log, float scale = 1) {
    auto d = quev_core::daemon(std::move(boot), scale);
    d.update = [log](App& app, Message m) {
        log->push_back(fmt::format("{}", m));
        return app.update(std::move(m));
    };
    return d;
}

// The App with one window requested, as the boot requests the Sign On window.
inline std::function<std::pair<App, quev_core::Task>()> first_window(
    std::function<std::unique_ptr<quev_core::Window>()> make) {
    return [make = std::move(make)] {
        App app;
        auto [id, task] = app.open_window_adv(make(), 210, 335);
        return std::pair<App, quev_core::Task>(std::move(app), std::move(task));
    };
}

struct Harness {
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    Runtime rt;

    explicit Harness(
        float scale = 1,
        std::function<std::unique_ptr<quev_core::Window>()> first = [] { return quev_core::new_sign_on_window(); })
        : rt((ui::testing::load_fonts(), logged_daemon(first_window(std::move(first)), log, scale))) {
        rt.run_until_idle();
    }

    App& app() { return rt.state(); }
    std::size_t window_count() { return app().windows().size(); }

    // The registered windows whose title is `title`.
    std::vector<ui::window::Id> titled(const std::string& title) {
        std::vector<ui::window::Id> ids;
        for (const auto& [id, w] : app().windows()) {
            if (w->title() == title) ids.push_back(id);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    ui::window::Id only(const std::string& title) {
        auto ids = titled(title);
        if (ids.size() != 1) throw std::runtime_error(fmt::format("{} windows titled {}", ids.size(), title));
        return ids.front();
    }

    void deliver(Message m) {
        rt.deliver(std::move(m));
        rt.run_until_idle();
    }
    void result(quev_client::bluesky::Message m) { deliver(quev_core::client(std::move(m))); }

    // Gives the App a sender, as the client's Ready does; the receiver sees
    // the actions.
    quev_client::Receiver<quev_client::bluesky::Action> ready() {
        auto [tx, rx] = quev_client::unbounded_channel<quev_client::bluesky::Action>();
        result(bm::Ready{tx});
        return std::move(rx);
    }

    void sign_on(const std::string& account) { result(bm::SignOnSuccess{account}); }
};

inline std::vector<quev_client::bluesky::Action> drain(quev_client::Receiver<quev_client::bluesky::Action>& rx) {
    std::vector<quev_client::bluesky::Action> out;
    while (auto a = rx.try_recv()) out.push_back(std::move(*a));
    return out;
}

}  // namespace app_test
