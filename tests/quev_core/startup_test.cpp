// The boot: the Sign On window first, the service client only after it, and
// the end of the program with the last window.

#include "app_support.hpp"
#include "desktop_support.hpp"

#include <fake_service/fake_service.hpp>
#include <fake_service/region.hpp>
#include <fake_service/sessions.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

using namespace app_test;

TEST(Startup, NoClientMessageBeforeTheSignOnWindowHasOpenedSettingsReadOnceAndTheLastWindowEnds) {
    fake_service::Server server;
    fake_service::Sessions sessions(server);
    fake_service::Region region(server, sessions);
    const auto config = std::filesystem::temp_directory_path() / desktop_test::unique_name("quev-config");
    desktop_test::ScopedEnv home("XDG_CONFIG_HOME", config.c_str());
    desktop_test::ScopedEnv service("QUEV_SERVICE_URL", server.url().c_str());
    desktop_test::ScopedEnv region_url("QUEV_REGION_CONFIG_URL", (server.url() + "/config").c_str());
    std::optional<desktop_test::ScopedEnv> web_url(std::in_place, "QUEV_WEB_URL", "https://web.test/");
    const desktop_test::FakeOpener opener(0);

    auto log = std::make_shared<std::vector<std::string>>();
    ui::testing::load_fonts();
    Runtime rt(logged_daemon([] { return App::new_with_config_id(0); }, log));
    ASSERT_TRUE(rt.run_until([&] { return server.count("/config") > 0; }));
    const auto sign_on = rt.windows().at(0);
    EXPECT_EQ(rt.title(sign_on), "Sign On");
    // The window system's own events may come first; the client's first
    // message comes only after the window has been announced as opened.
    const auto position = [&](auto predicate) {
        return std::find_if(log->begin(), log->end(), predicate) - log->begin();
    };
    const auto opened = position([&](const std::string& m) { return m == fmt::format("Window({}, Opened)", sign_on); });
    const auto first_client = position([](const std::string& m) { return m.starts_with("Client("); });
    ASSERT_LT(opened, std::ssize(*log));
    ASSERT_LT(first_client, std::ssize(*log));
    EXPECT_LT(opened, first_client);
    EXPECT_TRUE(log->at(first_client).starts_with("Client(Ready")) << log->at(first_client);
    EXPECT_EQ(position([](const std::string& m) { return m.starts_with("Action("); }), first_client + 1);
    EXPECT_EQ(log->at(first_client + 1), "Action(GetRegionFeatures)");

    // The settings of the boot hold for the program's life.
    web_url.emplace("QUEV_WEB_URL", "https://later.test/");
    ASSERT_TRUE(rt.click_text(sign_on, "App-Specific Password"));
    rt.run_until_idle();
    EXPECT_EQ(opener.calls(), std::vector<std::string>{"https://web.test/settings/app-passwords"});

    rt.request_close(sign_on);
    EXPECT_TRUE(rt.exited());
    std::filesystem::remove_all(config);
}

}  // namespace
