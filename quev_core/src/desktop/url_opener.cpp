#include <quev_core/desktop/url_opener.hpp>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace quev_core::desktop {

void debug_fmt(quev_client::debug::Out& out, const OpenerError& value) {
    static constexpr std::string_view names[] = {"Spawn", "ExitStatus", "Signal", "Wait"};
    fmt::format_to(std::back_inserter(out), "{}({})", names[static_cast<int>(value.kind)], value.code);
}

boost::asio::awaitable<std::expected<void, OpenerError>> open_url(std::string url) {
    std::string program = "xdg-open";
    char* argv[] = {program.data(), url.data(), nullptr};
    pid_t pid = 0;
    // The address is one argument of its own: no shell ever parses it.
    if (const int err = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ); err != 0) {
        co_return std::unexpected(OpenerError{OpenerError::Kind::Spawn, err});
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
                if (WEXITSTATUS(status) == 0) co_return std::expected<void, OpenerError>{};
                co_return std::unexpected(OpenerError{OpenerError::Kind::ExitStatus, WEXITSTATUS(status)});
            }
            if (WIFSIGNALED(status))
                co_return std::unexpected(OpenerError{OpenerError::Kind::Signal, WTERMSIG(status)});
            continue;  // stopped or continued: not ended yet
        }
        if (done < 0 && errno != EINTR) co_return std::unexpected(OpenerError{OpenerError::Kind::Wait, errno});
        timer.expires_after(pause);
        co_await timer.async_wait(boost::asio::use_awaitable);
        pause = std::min(pause * 2, std::chrono::milliseconds(200));
    }
}

}  // namespace quev_core::desktop
