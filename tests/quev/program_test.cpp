// The built program as a user meets it: its command line and exit statuses,
// and, on the test's X display, the Sign On window found by its title, typed
// into with xdotool, signing on against the fake service, storing the
// session file and the keychain entries; started again, it resumes.

#include "../secret_service.hpp"

#include <fake_service/chat.hpp>
#include <fake_service/fake_service.hpp>
#include <fake_service/moderation.hpp>
#include <fake_service/region.hpp>
#include <fake_service/sessions.hpp>
#include <fake_service/social.hpp>

#include <gtest/gtest.h>

#include <QImage>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous: the program under test is built with the sanitizers.
constexpr auto patience = 60s;

// Waits for `done` to hold, looking again every 50 ms, at most `limit`.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = patience) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child process started without a shell; its output goes to files.
class Process {
public:
    // `env`: variables to set (a value) or remove (none), over this process's.
    Process(std::vector<std::string> argv, const std::map<std::string, std::optional<std::string>>& env,
            const fs::path& out, const fs::path& err)
        : out_(out), err_(err) {
        std::vector<std::string> env_text;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            if (!env.contains(entry.substr(0, entry.find('=')))) env_text.push_back(entry);
        }
        for (const auto& [name, value] : env) {
            if (value) env_text.push_back(name + "=" + *value);
        }
        std::vector<char*> envp, args;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int failed = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) throw std::runtime_error(fmt::format("cannot start {}: errno {}", argv[0], failed));
    }
    ~Process() {
        if (!status_) {
            ::kill(pid_, SIGKILL);
            wait(patience);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The exit status (128 + the signal for a signal), once it has ended
    // within `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit = patience) {
        eventually(
            [&] {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                }
                return status_.has_value();
            },
            limit);
        return status_;
    }
    bool running() {
        if (status_) return false;
        return !wait(0ms).has_value();
    }
    void terminate() {
        if (status_) return;
        ::kill(pid_, SIGTERM);
        wait();
    }
    pid_t pid() const { return pid_; }
    std::string out() const { return read_file(out_); }
    std::string err() const { return read_file(err_); }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    fs::path out_, err_;
};

// Runs a tool to its end; its standard output.
std::string output_of(std::vector<std::string> argv, const fs::path& dir) {
    Process p(std::move(argv), {}, dir / "tool.out", dir / "tool.err");
    p.wait();
    return p.out();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Holds the test's X display for one window test at a time: without a window
// manager, a window another test opens could take the keyboard focus.
class DisplayLock {
public:
    DisplayLock() {
        std::string display = std::getenv("DISPLAY");
        std::replace(display.begin(), display.end(), '/', '_');
        fd_ = ::open(("/tmp/quev-program-display" + display + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~DisplayLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;

private:
    int fd_ = -1;
};

struct Program : ::testing::Test {
    fs::path dir;
    pid_t program = -1;  // whose windows `windows` looks for

    void SetUp() override {
        char pattern[] = "/tmp/quev-program-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "config");
    }
    void TearDown() override {
        // Kept for a look (the screenshots among them) on failure or when asked.
        if (HasFailure() || std::getenv("QUEV_KEEP_PROGRAM_FILES") != nullptr) {
            std::fprintf(stderr, "files kept in %s\n", dir.c_str());
            return;
        }
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Starts the built program with `args`; the display and the test's
    // settings as given.
    std::unique_ptr<Process> start(std::vector<std::string> args,
                                   std::map<std::string, std::optional<std::string>> env = {}) {
        static int serial = 0;
        ++serial;
        args.insert(args.begin(), QUEV_BINARY);
        env.try_emplace("XDG_CONFIG_HOME", (dir / "config").string());
        env.try_emplace("QT_QPA_PLATFORM", std::nullopt);  // the suite's offscreen default is not for it
        env.try_emplace("SCALE", std::nullopt);
        env.try_emplace("DEBUG_CONFIG_ID", std::nullopt);
        return std::make_unique<Process>(std::move(args), env, dir / fmt::format("quev{}.out", serial),
                                         dir / fmt::format("quev{}.err", serial));
    }

    // The visible windows of `program` titled `title` exactly.
    std::vector<std::string> windows(const std::string& title) {
        return lines(output_of({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(program),
                                "--name", "^" + title + "$"},
                               dir));
    }
    std::optional<std::string> one_window(const std::string& title) {
        std::optional<std::string> found;
        eventually([&] {
            const auto ids = windows(title);
            if (ids.size() == 1) found = ids.front();
            return found.has_value();
        });
        return found;
    }

    void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        Process p(std::move(args), {}, dir / "xdotool.out", dir / "xdotool.err");
        ASSERT_EQ(p.wait(), 0) << p.err();
    }

    QImage grab(const std::string& window, const std::string& name) {
        const auto file = dir / (name + ".png");
        output_of({"import", "-window", window, file.string()}, dir);
        return QImage(QString::fromStdString(file.string()));
    }
};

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

struct Service {
    fake_service::Server server;
    fake_service::Sessions sessions{server};
    fake_service::Region region{server, sessions};
    fake_service::Social social{server, sessions};
    fake_service::Chat chat{server, sessions, social};
    fake_service::Moderation moderation{server, sessions, "did:plc:ar7c4by46qjdydhdevvrndac#atproto_labeler"};

    Service() {
        sessions.add_account({"did:plc:alice", "alice.test", "app-pass-1234"});
        sessions.add_account({"did:plc:bob", "bob.test", "bob-pass-12345"});
        social.add_profile({"did:plc:alice", "alice.test", "Alice"});
        social.add_profile({"did:plc:bob", "bob.test", "Bob"});
        social.follow("did:plc:alice", "did:plc:bob");
        social.follow("did:plc:bob", "did:plc:alice");
    }

    std::map<std::string, std::optional<std::string>> env() const {
        return {{"QUEV_SERVICE_URL", server.url()}, {"QUEV_REGION_CONFIG_URL", server.url() + "/config"}};
    }
    std::size_t sign_ons() const { return server.count("/xrpc/com.atproto.server.createSession"); }
};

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
    // its column leaves) at scale 2.
    const QImage shot = grab(*sign_on, "sign-on");
    ASSERT_EQ(shot.size(), QSize(420, 670));
    int blue_left = shot.width(), blue_right = -1, blue_top = shot.height(), blue_bottom = -1;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if ((shot.pixel(x, y) & 0xFFFFFF) != 0x0860A8) continue;
            blue_left = std::min(blue_left, x), blue_right = std::max(blue_right, x);
            blue_top = std::min(blue_top, y), blue_bottom = std::max(blue_bottom, y);
        }
    }
    EXPECT_EQ(blue_right - blue_left + 1, 376);
    EXPECT_EQ(blue_bottom - blue_top + 1, 300);

    // A refused sign-on leaves the window as it was, with the App's warning.
    xdotool({"windowfocus", "--sync", *sign_on});
    xdotool({"type", "--delay", "20", "alice.test"});
    xdotool({"key", "Tab"});
    xdotool({"type", "--delay", "20", "wrong-password"});
    grab(*sign_on, "sign-on-typed");
    xdotool({"key", "Return"});
    ASSERT_TRUE(eventually([&] { return service.sign_ons() == 1; })) << quev->err();
    ASSERT_TRUE(eventually([&] { return quev->err().find("WARN failure! ") != std::string::npos; })) << quev->err();
    EXPECT_EQ(windows("Sign On"), std::vector<std::string>{*sign_on});
    EXPECT_TRUE(windows("Buddy List").empty());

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
    struct stat info {};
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

}  // namespace
