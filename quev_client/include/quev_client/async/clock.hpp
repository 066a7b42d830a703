#pragma once
// The time source of the session stream's timers. The program uses the
// steady clock; tests drive time by hand.

#include <quev_client/async/wakeup.hpp>

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <memory>

namespace quev_client {

class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Raises `wakeup` once `deadline` has come. A call replaces the request
    // before it, which may still raise its wakeup: waiters must take a wake
    // as a reason to look, not as proof that the time has come.
    virtual void wake_at(TimePoint deadline, std::shared_ptr<Wakeup> wakeup) = 0;
};

// The steady clock, waiting with a timer on `executor`. Not thread-safe: one
// owner calls it.
std::shared_ptr<Clock> steady_clock(boost::asio::any_io_executor executor);

}  // namespace quev_client
