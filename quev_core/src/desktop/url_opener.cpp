#include <quev_core/desktop/url_opener.hpp>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace quev_core::desktop {

namespace {

constexpr std::string_view cannot_open = "the page could not be opened in a browser";

logging::Error failure(std::string kind, int code, std::string detail) {
    return logging::Error(std::move(kind), std::string(cannot_open), std::move(detail), code);
}

}  // namespace

boost::asio::awaitable<std::expected<void, logging::Error>> open_url(std::string url) {
    std::string program = "xdg-open";
    char* argv[] = {program.data(), url.data(), nullptr};
    // Descriptors made without close-on-exec (libcurl's socket pair, say)
    // would otherwise live on in the browser.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    // The address is one argument of its own: no shell ever parses it.
    const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        co_return std::unexpected(failure("Spawn", spawned, "xdg-open: " + std::string(std::strerror(spawned))));
    }
    // Polled rather than waited for, so no pool thread is held while the
    // opener runs (some keep running until the browser ends).
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    auto pause = std::chrono::milliseconds(5);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status)) {
                if (WEXITSTATUS(status) == 0) co_return std::expected<void, logging::Error>{};
                co_return std::unexpected(failure("ExitStatus", WEXITSTATUS(status), "xdg-open ended with an error"));
            }
            if (WIFSIGNALED(status)) {
                co_return std::unexpected(failure("Signal", WTERMSIG(status), "xdg-open was killed"));
            }
            continue;  // stopped or continued: not ended yet
        }
        if (done < 0 && errno != EINTR) {
            const int err = errno;
            co_return std::unexpected(failure("Wait", err, "waitpid: " + std::string(std::strerror(err))));
        }
        timer.expires_after(pause);
        co_await timer.async_wait(boost::asio::use_awaitable);
        pause = std::min(pause * 2, std::chrono::milliseconds(200));
    }
}

}  // namespace quev_core::desktop
