/*
 * Reads the current time as UTC and prints a time in its own offset, as date, time, fraction and
 * offset.
 */
#include <quev_client/datetime.hpp>

#include <date/date.h>

namespace quev_client {

Datetime Datetime::now_utc() {
    return {std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()), {}};
}

void debug_fmt(debug::Out& out, const Datetime& value) {
    using namespace std::chrono;
    const auto local = value.instant + value.offset;
    // Rounding down, not toward zero, keeps the fraction below from going negative for times
    // before 1970.
    const auto seconds = floor<std::chrono::seconds>(local);
    out += date::format("%FT%T", seconds);
    // The fraction only when there is one, in as few of 3, 6 or 9 digits as hold it.
    const auto nanos = (local - seconds).count();
    if (nanos % 1'000'000 == 0 && nanos) {
        fmt::format_to(std::back_inserter(out), ".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0 && nanos) {
        fmt::format_to(std::back_inserter(out), ".{:06}", nanos / 1'000);
    } else if (nanos) {
        fmt::format_to(std::back_inserter(out), ".{:09}", nanos);
    }
    const auto minutes = value.offset.count();
    // The sign is printed apart, so the division works on a positive number: -90 minutes gives 90
    // and prints as -01:30.
    const auto magnitude = minutes < 0 ? -minutes : minutes;
    fmt::format_to(std::back_inserter(out), "{}{:02}:{:02}", minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

}  // namespace quev_client
