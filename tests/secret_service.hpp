#pragma once
// A Secret Service of the test's own: a private D-Bus session bus (no service
// activation, so nothing starts behind the test's back) with, as asked, an
// unlocked gnome-keyring login keyring, a locked one, or no keyring at all.
// The process's DBUS_SESSION_BUS_ADDRESS points at that bus, so libsecret,
// secret-tool and every child process use it.
//
// libsecret keeps the first bus connection it makes for the life of the
// process, so the first call decides; a later call for another kind fails
// (ctest runs every test in a process of its own).

#include <fmt/format.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support {

enum class SecretService { Unlocked, Locked, Missing };

namespace detail {

// Starts `argv` with this process's environment plus `extra`; `input`, when
// given, is written to its standard input, which is then closed.
// With `output`, its standard output is a pipe whose reading end is stored there.
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {},
                   const std::optional<std::string>& input = std::nullopt, int* output = nullptr) {
    std::vector<std::string> env_text(extra);
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    std::vector<char*> env, args;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_copy(argv);
    for (auto& a : argv_copy) args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_fds[2] = {-1, -1};
    if (input) {
        if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    int out_fds[2] = {-1, -1};
    if (output) {
        if (::pipe(out_fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_adddup2(&actions, out_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out_fds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int err = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (input) {
        ::close(pipe_fds[0]);
        if (err == 0) {
            std::size_t written = 0;
            while (written < input->size()) {
                const auto n = ::write(pipe_fds[1], input->data() + written, input->size() - written);
                if (n <= 0) break;
                written += static_cast<std::size_t>(n);
            }
        }
        ::close(pipe_fds[1]);
    }
    if (output) {
        ::close(out_fds[1]);
        *output = out_fds[0];
    }
    if (err != 0) throw std::runtime_error(fmt::format("cannot start {}: errno {}", argv[0], err));
    return pid;
}

inline int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline int run(const std::vector<std::string>& argv) { return wait_for(spawn(argv)); }

class Bus {
public:
    explicit Bus(SecretService kind) : kind_(kind) {
        char pattern[] = "/tmp/quev-bus-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
        dir_ = pattern;
        const auto socket = dir_ / "bus";
        // The session bus as dbus-run-session makes it, minus the service
        // directories: a name is owned only by what the test starts.
        std::ofstream(dir_ / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
            << socket.string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
               "</policy></busconfig>\n";
        address_ = "unix:path=" + socket.string();
        // The daemon prints its address once it listens.
        int printed = -1;
        bus_ = spawn({"dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + (dir_ / "bus.conf").string()},
                     {}, std::nullopt, &printed);
        std::string line;
        char c = 0;
        while (::read(printed, &c, 1) == 1 && c != '\n') line += c;
        ::close(printed);
        if (line.empty()) throw std::runtime_error("the test's D-Bus session did not start");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        if (kind == SecretService::Missing) return;

        std::filesystem::create_directories(dir_ / "data");
        std::filesystem::create_directories(dir_ / "runtime");
        std::filesystem::permissions(dir_ / "runtime", std::filesystem::perms::owner_all);
        // With --unlock the daemon reads the login keyring's password from
        // standard input and creates that keyring, unlocked, if it is missing.
        keyring_ =
            spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                  {"XDG_DATA_HOME=" + (dir_ / "data").string(), "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string()},
                  std::string("quev-test-keyring"));
        if (run({"gdbus", "wait", "--session", "--timeout", "10", "org.freedesktop.secrets"}) != 0) {
            throw std::runtime_error("gnome-keyring-daemon did not start");
        }
        if (kind == SecretService::Locked &&
            run({"gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                 "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                 "['/org/freedesktop/secrets/collection/login']"}) != 0) {
            throw std::runtime_error("the login keyring could not be locked");
        }
    }

    ~Bus() {
        for (const pid_t pid : {keyring_, bus_}) {
            if (pid <= 0) continue;
            ::kill(pid, SIGTERM);
            wait_for(pid);
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    SecretService kind() const { return kind_; }

private:
    SecretService kind_;
    std::filesystem::path dir_;
    std::string address_;
    pid_t bus_ = -1;
    pid_t keyring_ = -1;
};

}  // namespace detail

// Puts this process on a bus with a Secret Service of `kind` (see above);
// true when it is there, false when the process already uses another kind.
inline bool use_secret_service(SecretService kind) {
    static std::optional<detail::Bus> bus;
    if (!bus) bus.emplace(kind);
    return bus->kind() == kind;
}

}  // namespace test_support
