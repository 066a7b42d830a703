// The built program as a user meets it: its command line and exit statuses,
// and, on the test's X display, the Sign On window found by its title, typed
// into with xdotool, signing on against the fake service, storing the
// session file and the keychain entries; started again, it resumes.

#include "program.hpp"

#include <fmt/ranges.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

namespace {

using namespace program_test;

TEST_F(Program, CommandLineAndDisplayErrorsEndWithTheirStatus) {
    struct Case {
        std::vector<std::string> args;
        bool display;
        int status;
        const char* in_output;  // on standard output for 0, else on standard error
    };
    const Case cases[] = {
        {{"--help"}, true, 0, "--debug-config-id"},
        {{"--debug-config-id", "256"}, true, 2, "--debug-config-id"},
        {{"--debug-config-id", "-1"}, true, 2, "--debug-config-id"},
        {{"--no-such-option"}, true, 2, "--no-such-option"},
        {{"--scale", "wide"}, true, 2, "--scale"},
        {{}, false, 1, "Error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} display {}", fmt::join(c.args, " "), c.display));
        std::map<std::string, std::optional<std::string>> env;
        if (!c.display) env = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
        auto quev = start(c.args, env);
        EXPECT_EQ(quev->wait(), c.status) << quev->err();
        const std::string shown = c.status == 0 ? quev->out() : quev->err();
        EXPECT_NE(shown.find(c.in_output), std::string::npos) << shown;
        if (c.status == 1) {
            EXPECT_EQ(lines(quev->err()).size(), 1u) << quev->err();
            EXPECT_TRUE(quev->err().starts_with("Error: ")) << quev->err();
        }
    }
    // A display that cannot be opened is no display either.
    auto quev = start({}, {{"DISPLAY", ":4711"}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(quev->wait(), 1);
    EXPECT_EQ(lines(quev->err()).size(), 1u) << quev->err();
    EXPECT_TRUE(quev->err().starts_with("Error: ")) << quev->err();
}

TEST_F(Program, SignsOnThroughTheWindowThenResumesWithoutIt) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (scripts/run-tests.sh gives one)";
    ASSERT_TRUE(test_support::use_secret_service(test_support::SecretService::Unlocked));
    const DisplayLock display;
    Service service;

    auto quev = start({}, service.env());
    program = quev->pid();
    const auto sign_on = one_window("Sign On");
    ASSERT_TRUE(sign_on) << quev->err();
    // 210 x 335 logical pixels at the default scale 2.
    const auto geometry = output_of({"xwininfo", "-id", *sign_on}, dir);
    EXPECT_NE(geometry.find("Width: 420\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Height: 670\n"), std::string::npos) << geometry;

    // Drawn by the real backend: the logo's blue box, 188 x 150 (the width
    // its column leaves) at scale 2. A window is mapped before it is first
    // painted: grab until the frame is there.
    int blue_left = 0, blue_right = -1, blue_top = 0, blue_bottom = -1;
    eventually([&] {
        const QImage shot = grab(*sign_on, "sign-on");
        if (shot.size() != QSize(420, 670)) return false;
        blue_left = shot.width(), blue_right = -1, blue_top = shot.height(), blue_bottom = -1;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if ((shot.pixel(x, y) & 0xFFFFFF) != 0x0860A8) continue;
                blue_left = std::min(blue_left, x), blue_right = std::max(blue_right, x);
                blue_top = std::min(blue_top, y), blue_bottom = std::max(blue_bottom, y);
            }
        }
        return blue_right >= 0;
    });
    EXPECT_EQ(blue_right - blue_left + 1, 376);
    EXPECT_EQ(blue_bottom - blue_top + 1, 300);

    // A refused sign-on: the App's warning, and an alert above the Sign On
    // window that gives the service's reason; the window keeps what was typed.
    xdotool({"windowfocus", "--sync", *sign_on});
    xdotool({"type", "--delay", "20", "alice.test"});
    xdotool({"key", "Tab"});
    xdotool({"type", "--delay", "20", "wrong-password"});
    grab(*sign_on, "sign-on-typed");
    xdotool({"key", "Return"});
    ASSERT_TRUE(eventually([&] { return service.sign_ons() == 1; })) << quev->err();
    ASSERT_TRUE(eventually([&] { return quev->err().find("WARN failure! ") != std::string::npos; })) << quev->err();
    const auto alert = one_window("Alert: Sign On");
    ASSERT_TRUE(alert) << quev->err();
    EXPECT_EQ(windows("Sign On"), std::vector<std::string>{*sign_on});
    EXPECT_TRUE(windows("Buddy List").empty());
    // 213 x 89 at scale 2; its text, "Could not sign on: Invalid identifier
    // or password.", wraps to two lines between the title bar and OK.
    std::vector<int> told;
    EXPECT_TRUE(eventually([&] {
        const QImage shot = grab(*alert, "sign-on-alert");
        if (shot.size() != QSize(426, 178)) return false;
        told = text_lines(shot, QRect(12, 44, 400, 76), dark, 22);
        return told.size() == 2;
    })) << told.size()
        << " lines";
    // OK closes it; the form is as it was and takes the right password.
    click(*alert, 213, 139);
    EXPECT_TRUE(eventually([&] { return windows("Alert: Sign On").empty(); })) << quev->err();
    xdotool({"windowfocus", "--sync", *sign_on});

    // The right password, then Enter: signed on, the window gives way to the Buddy List.
    xdotool({"key", "--repeat", "14", "BackSpace"});
    xdotool({"type", "--delay", "20", "app-pass-1234"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(eventually([&] { return service.sign_ons() == 2; })) << quev->err();
    const auto buddy_list = one_window("Buddy List");
    ASSERT_TRUE(buddy_list) << quev->err();
    EXPECT_TRUE(eventually([&] { return windows("Sign On").empty(); })) << quev->err();
    EXPECT_TRUE(quev->running());
    grab(*buddy_list, "buddy-list");

    const auto session = dir / "config" / "quevdesk" / "config.json";
    ASSERT_TRUE(fs::exists(session));
    struct stat info{};
    ASSERT_EQ(::stat(session.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The keychain as other programs read it.
    const auto lookup = [&](const std::string& account) {
        return output_of({"secret-tool", "lookup", "service", "quev_client", "account", account}, dir);
    };
    EXPECT_TRUE(eventually([&] { return lookup("__username__") == "alice.test"; })) << lookup("__username__");
    EXPECT_TRUE(eventually([&] { return lookup("__password__") == "app-pass-1234"; }));
    quev->terminate();

    // Started again: the stored session signs on by itself; no form to fill.
    const auto resumes = service.server.count("/xrpc/com.atproto.server.getSession");
    auto again = start({}, service.env());
    program = again->pid();
    ASSERT_TRUE(one_window("Buddy List")) << again->err();
    EXPECT_TRUE(eventually([&] { return windows("Sign On").empty(); })) << again->err();
    EXPECT_EQ(service.sign_ons(), 2u);
    EXPECT_GT(service.server.count("/xrpc/com.atproto.server.getSession"), resumes);
    again->terminate();
}

TEST_F(Program, ClosingTheSignOnWindowEndsTheProgramWithStatusZero) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (scripts/run-tests.sh gives one)";
    ASSERT_TRUE(test_support::use_secret_service(test_support::SecretService::Unlocked));
    const DisplayLock display;
    Service service;
    auto quev = start({"--scale", "1"}, service.env());
    program = quev->pid();
    const auto sign_on = one_window("Sign On");
    ASSERT_TRUE(sign_on) << quev->err();
    // The close box at the right end of the title bar (scale 1).
    xdotool({"mousemove", "--window", *sign_on, "196", "13", "click", "1"});
    EXPECT_EQ(quev->wait(), 0) << quev->err();
    EXPECT_EQ(service.sign_ons(), 0u);
}

// libcurl (for the service) and libsecret (for the keychain) are loaded when
// they are first needed, not at start. One that cannot be loaded (a file of
// its name found first that is no library, or another library that lacks its
// functions) leaves the Sign On window working and says why in an error line;
// the program goes on without it.
TEST_F(Program, ALibraryThatCannotBeLoadedIsAnErrorLineNotACrash) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (scripts/run-tests.sh gives one)";
    ASSERT_TRUE(test_support::use_secret_service(test_support::SecretService::Unlocked));
    const DisplayLock display;
    Service service;
    struct Case {
        const char* library;
        const char* stand_in;  // a library found in its place; none: a file that is no library
        bool signs_on;         // without it
        const char* line;      // the start of the line that says why
        const char* why;       // and the loader's reason in it
    };
    const Case cases[] = {
        {"libcurl.so.4", nullptr, false,
         "WARN failure! \"no HTTP client: cannot load libcurl.so.4: ", "file too short"},
        {"libcurl.so.4", "libz.so.1", false,
         "WARN failure! \"no HTTP client: cannot load libcurl.so.4: ", "undefined symbol: curl_global_init"},
        {"libsecret-1.so.0", nullptr, true, "ERROR no keychain: cannot load libsecret-1.so.0: ", "file too short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} as {}", c.stand_in ? c.stand_in : "no library", c.library));
        const auto lib = dir / "lib";
        fs::create_directories(lib);
        if (c.stand_in) {
            void* real = ::dlopen(c.stand_in, RTLD_NOW | RTLD_NOLOAD);
            ASSERT_NE(real, nullptr) << c.stand_in;
            ::link_map* map = nullptr;
            ASSERT_EQ(::dlinfo(real, RTLD_DI_LINKMAP, &map), 0);
            fs::create_symlink(map->l_name, lib / c.library);
            ::dlclose(real);
        } else {
            std::ofstream(lib / c.library) << "not a library\n";
        }
        auto env = service.env();
        env["LD_LIBRARY_PATH"] = lib.string();
        const auto sign_ons = service.sign_ons();
        auto quev = start({}, env);
        program = quev->pid();
        const auto sign_on = one_window("Sign On");
        ASSERT_TRUE(sign_on) << quev->err();
        type(*sign_on, "alice.test");
        xdotool({"key", "Tab"});
        xdotool({"type", "--delay", "20", "app-pass-1234"});
        xdotool({"key", "Return"});
        ASSERT_TRUE(eventually([&] {
            return std::ranges::any_of(lines(quev->err()), [&](const std::string& line) {
                return line.find(c.line) != std::string::npos && line.find(c.why) != std::string::npos;
            });
        })) << quev->err();
        if (c.signs_on) {
            EXPECT_TRUE(one_window("Buddy List")) << quev->err();
            EXPECT_EQ(service.sign_ons(), sign_ons + 1);
        } else {
            EXPECT_EQ(windows("Sign On"), std::vector<std::string>{*sign_on});
            EXPECT_EQ(service.sign_ons(), sign_ons);
        }
        EXPECT_TRUE(quev->running()) << quev->err();
        quev->terminate();
        fs::remove_all(lib);
        fs::remove_all(dir / "config" / "quevdesk");
    }
}

// An X server that resets when its last client leaves (Xvfb's default) refuses
// the next client for a moment. The program, alone on such a server, starts
// again and again (each time after the server's reset) and opens its window
// every time.
TEST_F(Program, OpensADisplayThatResetsWhenItsLastClientLeaves) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (scripts/run-tests.sh gives one)";
    ASSERT_TRUE(test_support::use_secret_service(test_support::SecretService::Unlocked));
    // Its own server, which writes its display number once it listens.
    Process xvfb({"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"}, {}, dir / "xvfb.out",
                 dir / "xvfb.err");
    std::string number;
    ASSERT_TRUE(eventually([&] {
        number = xvfb.out();
        return number.ends_with("\n");
    })) << xvfb.err();
    const std::string own = ":" + number.substr(0, number.size() - 1);
    Service service;
    auto env = service.env();
    env["DISPLAY"] = own;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(fmt::format("round {}", round));
        auto quev = start({"--scale", "1"}, env);
        const bool shown = eventually([&] {
            Process search(
                {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(quev->pid()), "--name", "^Sign On$"},
                {{"DISPLAY", own}}, dir / "search.out", dir / "search.err");
            return search.wait() == 0 || !quev->running();
        });
        ASSERT_TRUE(shown && quev->running()) << quev->err();
        quev->terminate();
    }
}

}  // namespace
