#pragma once
// Writes of the session file, on the blocking pool and one at a time, so a
// save and a removal (log-out) never interleave.

#include <quev_client/client.hpp>

#include <atproto/agent.hpp>

#include <boost/asio/awaitable.hpp>

#include <cstdint>

namespace quev_client {

// Saves `config` as session file `config_id`; a failure is logged.
boost::asio::awaitable<void> save_session(std::uint8_t config_id, atproto::Config config);

// Has the agent save its session after every refresh (refresh tokens rotate:
// the file must hold the newest). Empty `config_id`: stop. Once the file has
// been removed (log-out), the keeper set before saves nothing, also for a
// refresh that was under way.
void keep_session_saved(atproto::Agent& agent, std::optional<std::uint8_t> config_id);

}  // namespace quev_client
