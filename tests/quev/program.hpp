#pragma once
// What the tests of the built program share: starting it as a child process,
// finding its windows on the test's X display by their titles, typing and
// clicking into them with xdotool, screenshots with ImageMagick and what they
// show, and the fake service it talks to.

#include "../secret_service.hpp"

#include <fake_service/program_services.hpp>

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace program_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous: the program under test is built with the sanitizers.
inline constexpr auto patience = 60s;

// Waits for `done` to hold, looking again every 50 ms, at most `limit`.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = patience) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

inline std::string read_file(const fs::path& path) {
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
inline std::string output_of(std::vector<std::string> argv, const fs::path& dir) {
    Process p(std::move(argv), {}, dir / "tool.out", dir / "tool.err");
    p.wait();
    return p.out();
}

inline std::vector<std::string> lines(const std::string& text) {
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

// --- what a screenshot shows ---------------------------------------------------------------------

inline bool dark(QRgb pixel) { return qGray(pixel) < 128; }

// The vertical centres (from the top of the image) of the lines of text in
// `box`: rows that hold a pixel of `ink` (by default, darker than mid-grey),
// gathered into lines. A line's letters may leave a blank row (above a
// descender, or between antialiased edges), so ink that begins fewer than
// `pitch` rows below a line's top belongs to that line: lines of a list at
// scale 1 are 11 rows apart or more.
inline std::vector<int> text_lines(const QImage& image, const QRect& box, bool (*ink)(QRgb) = dark, int pitch = 11) {
    std::vector<int> centres;
    int top = -1, last = -1;
    const QRect inside = box.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        bool inked = false;
        for (int x = inside.left(); x <= inside.right() && !inked; ++x) inked = ink(image.pixel(x, y));
        if (!inked) continue;
        if (top >= 0 && y - top >= pitch && y - last > 1) {
            centres.push_back((top + last) / 2);
            top = -1;
        }
        if (top < 0) top = y;
        last = y;
    }
    if (top >= 0) centres.push_back((top + last) / 2);
    return centres;
}

// How many pixels of exactly `rgb` (0xRRGGBB) lie in `box`.
inline int pixels_of(const QImage& image, const QRect& box, QRgb rgb) {
    int count = 0;
    const QRect inside = box.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) count += (image.pixel(x, y) & 0xFFFFFF) == rgb;
    }
    return count;
}

// --- the fake service --------------------------------------------------------------------------

struct Service : fake_service::ProgramServices {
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

// --- the fixture -------------------------------------------------------------------------------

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

    // Moves a window to screen position (x, y): without a window manager every
    // window opens at the top-left corner, over the others.
    void place(const std::string& window, int x, int y) {
        xdotool({"windowmove", "--sync", window, std::to_string(x), std::to_string(y)});
    }
    // Clicks (or double-clicks) at (x, y) of a window, in its pixels.
    void click(const std::string& window, int x, int y, int clicks = 1) {
        xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "--repeat",
                 std::to_string(clicks), "--delay", "120", "1"});
    }
    void type(const std::string& window, const std::string& text) {
        xdotool({"windowfocus", "--sync", window});
        xdotool({"type", "--delay", "20", text});
    }
    void key(const std::string& window, const std::string& name) {
        xdotool({"windowfocus", "--sync", window});
        xdotool({"key", name});
    }

    QImage grab(const std::string& window, const std::string& name) {
        const auto file = dir / (name + ".png");
        output_of({"import", "-window", window, file.string()}, dir);
        return QImage(QString::fromStdString(file.string()));
    }
};

}  // namespace program_test
