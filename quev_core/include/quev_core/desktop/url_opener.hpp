#pragma once
// Shows a web page in the user's default browser through `xdg-open`, started
// directly (no shell sees the address) and awaited without holding a thread.

#include <quev_client/debug.hpp>

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <string>

namespace quev_core::desktop {

struct OpenerError {
    enum class Kind : std::uint8_t { Spawn, ExitStatus, Signal, Wait };
    Kind kind = Kind::Spawn;
    int code = 0;  // errno for Spawn and Wait, the status or the signal number otherwise

    bool operator==(const OpenerError&) const = default;
};

// `Spawn(2)`, `ExitStatus(1)`, `Signal(9)`, `Wait(10)`.
void debug_fmt(quev_client::debug::Out& out, const OpenerError& value);

// Runs `xdg-open url` (found on PATH) and waits for it to end; an error when
// it cannot be started or does not exit with status 0.
boost::asio::awaitable<std::expected<void, OpenerError>> open_url(std::string url);

}  // namespace quev_core::desktop

template <>
struct fmt::formatter<quev_core::desktop::OpenerError>
    : quev_client::debug::Formatter<quev_core::desktop::OpenerError> {};
