/*
 * Supplies the current instant from a replaceable source, or the steady clock when none is set;
 * nested overrides must end in reverse order.
 */
#include <ui/time.hpp>

namespace ui::time {

namespace {
std::function<Instant()>& source() {
    static std::function<Instant()> f;
    return f;
}
}  // namespace

Instant now() { return source() ? source()() : std::chrono::steady_clock::now(); }

ScopedClock::ScopedClock(std::function<Instant()> now) : previous_(std::move(source())) { source() = std::move(now); }
ScopedClock::~ScopedClock() { source() = std::move(previous_); }

}  // namespace ui::time
