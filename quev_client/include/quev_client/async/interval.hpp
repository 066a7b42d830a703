#pragma once
// The schedule of an interval timer: it is due at its start and then at every
// multiple of its period after the start. A tick that comes late fires once
// and the schedule goes on from the next multiple: missed ticks are skipped,
// never fired in a burst.

#include <chrono>

namespace quev_client {

class Interval {
public:
    using Clock = std::chrono::steady_clock;

    Interval(Clock::time_point start, Clock::duration period) : next_(start), period_(period) {}

    // Whether a tick is due at `now`; if so, it is taken.
    bool poll(Clock::time_point now) {
        if (now < next_) return false;
        next_ += period_ * ((now - next_) / period_ + 1);
        return true;
    }

    Clock::time_point deadline() const { return next_; }

private:
    Clock::time_point next_;
    Clock::duration period_;
};

}  // namespace quev_client
