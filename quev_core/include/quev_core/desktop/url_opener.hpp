#pragma once
// Shows a web page in the user's default browser through `xdg-open`, started
// directly (no shell sees the address) and awaited without holding a thread.
// The opener is given the standard descriptors only: nothing else the program
// holds open (its sockets, its files) reaches the browser.

#include <logging/error.hpp>

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string>

namespace quev_core::desktop {

// Runs `xdg-open url` (found on PATH) and waits for it to end. The error's
// kind is "Spawn" (it could not be started; the code is the errno), "ExitStatus"
// (the code is the status other than 0), "Signal" (the code is the signal)
// or "Wait" (the code is the errno).
boost::asio::awaitable<std::expected<void, logging::Error>> open_url(std::string url);

}  // namespace quev_core::desktop
