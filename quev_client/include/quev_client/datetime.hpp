#pragma once
// The date-time of every record: an instant with the UTC offset it was
// written with, compared as a point in time.

#include <quev_client/debug.hpp>

#include <chrono>
#include <compare>

namespace quev_client {

struct Datetime {
    std::chrono::sys_time<std::chrono::nanoseconds> instant;
    std::chrono::minutes offset{0};

    // The current time, offset +00:00.
    static Datetime now_utc();

    friend bool operator==(const Datetime& a, const Datetime& b) { return a.instant == b.instant; }
    friend auto operator<=>(const Datetime& a, const Datetime& b) { return a.instant <=> b.instant; }
};

void debug_fmt(debug::Out& out, const Datetime& value);

}  // namespace quev_client
