#pragma once
// The toolkit's clock. Widgets that measure time (double clicks) read it
// here, so that tests and headless windows can drive time by hand.

#include <chrono>
#include <functional>

namespace ui::time {

using Instant = std::chrono::steady_clock::time_point;

Instant now();

// Replaces the clock while it lives.
class ScopedClock {
public:
    explicit ScopedClock(std::function<Instant()> now);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::function<Instant()> previous_;
};

// A clock that moves only when told to.
class ManualClock {
public:
    ManualClock() : clock_([this] { return now_; }) {}
    Instant now() const { return now_; }
    void advance(std::chrono::steady_clock::duration d) { now_ += d; }

private:
    Instant now_ = Instant{} + std::chrono::hours(1);
    ScopedClock clock_;
};

}  // namespace ui::time
