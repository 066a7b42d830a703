/*
 * Parses, shifts and prints date-times that remember their UTC offset. A value holds whole UTC
 * seconds, the nanoseconds within that second and the offset in minutes; the wall-clock time is
 * worked out from these when it is needed. Parsing subtracts the offset to reach UTC, and printing
 * goes through the wall clock again, so the offset of the input survives. The record form ignores
 * the offset and prints UTC.
 */
#include <atproto/datetime.hpp>

#include <logging/log.hpp>

#include <array>

namespace atproto {
namespace {

using namespace std::chrono;

// 1439 minutes, the furthest that ±hh:mm can express with hours up to 23.
constexpr int max_offset = 23 * 60 + 59;

// Reads `count` digits at `pos`; false when any is not a digit.
bool digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
    // Makes the function usable on text of any length; callers need not check first.
    if (pos + count > text.size()) return false;
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Fills `width` places from the right, with leading zeros, and returns the position after them: 7
// in width 2 gives "07". Digits that do not fit are dropped, so callers must pass a value within
// the width.
char* put(char* out, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// "YYYY-MM-DDTHH:MM:SS" of a wall-clock time.
char* put_wall(char* out, local_seconds wall) {
    // Rounds down, not towards zero: one second before 1970 belongs to 1969-12-31 and leaves a
    // time of day of 23:59:59.
    const auto day = floor<days>(wall);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> tod{wall - day};
    const int y = static_cast<int>(ymd.year());
    if (y >= 0 && y <= 9999) out = put(out, static_cast<unsigned>(y), 4);
    else out = fmt::format_to(out, "{:05}", y);  // only reachable by add_months far out
    *out++ = '-';
    out = put(out, static_cast<unsigned>(ymd.month()), 2);
    *out++ = '-';
    out = put(out, static_cast<unsigned>(ymd.day()), 2);
    *out++ = 'T';
    out = put(out, static_cast<unsigned>(tod.hours().count()), 2);
    *out++ = ':';
    out = put(out, static_cast<unsigned>(tod.minutes().count()), 2);
    *out++ = ':';
    return put(out, static_cast<unsigned>(tod.seconds().count()), 2);
}

}  // namespace

Datetime::Datetime(sys_time<nanoseconds> instant, int offset_minutes) {
    if (offset_minutes < -max_offset || offset_minutes > max_offset) logging::fatal("Datetime offset out of range");
    // Rounding down keeps the nanoseconds from 0 to 999,999,999 before 1970 too: -0.25 s becomes
    // second -1 and 750,000,000 ns.
    seconds_ = floor<seconds>(instant);
    nanos_ = static_cast<std::uint32_t>((instant - seconds_).count());
    offset_ = offset_minutes;
}

Result<Datetime> Datetime::parse(std::string_view text) {
    const auto fail = [&](std::string_view why) {
        return std::unexpected(Error::invalid(fmt::format("invalid date-time {:?}: {}", text, why)));
    };
    if (text.size() > 64) return fail("longer than 64 characters");

    // YYYY-MM-DDTHH:MM:SS
    int y, mo, d, h, mi, s;
    // The order matters: the length is tested before text[4] is read, and the later positions rely
    // on it.
    if (!digits(text, 0, 4, y) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
        !digits(text, 8, 2, d) || text[10] != 'T' || !digits(text, 11, 2, h) || text[13] != ':' ||
        !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s))
        return fail("not YYYY-MM-DDTHH:MM:SS");
    if (y == 0) return fail("year 0000");
    const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    if (!ymd.ok()) return fail("no such date");
    // A leap second, written as :60, is refused.
    if (h > 23 || mi > 59 || s > 59) return fail("no such time of day");

    std::size_t pos = 19;
    std::uint32_t nanos = 0;
    if (pos < text.size() && text[pos] == '.') {
        const std::size_t start = ++pos;
        // The weight of the next digit in nanoseconds: ".25" adds 2 × 100,000,000 and 5 ×
        // 10,000,000, giving 250,000,000.
        std::uint32_t scale = 100'000'000;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            nanos += static_cast<std::uint32_t>(text[pos] - '0') * scale;
            scale /= 10;  // digits past the ninth add nothing
            ++pos;
        }
        if (pos == start) return fail("empty fraction");
    }

    int offset = 0;
    const auto zone = text.substr(pos);
    if (zone == "Z") {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int oh, om;
        if (!digits(zone, 1, 2, oh) || !digits(zone, 4, 2, om) || oh > 23 || om > 59) return fail("bad offset");
        if (zone == "-00:00") return fail("offset -00:00 (unknown local offset)");
        // The sign covers hours and minutes alike: "-05:30" is -330.
        offset = (zone[0] == '-' ? -1 : 1) * (oh * 60 + om);
    } else {
        return fail("time zone must be \"Z\" or ±hh:mm");
    }

    const local_seconds wall = local_days(ymd) + hours(h) + minutes(mi) + seconds(s);
    // The offset is local time minus UTC, so 12:00 at +02:00 is 10:00 UTC.
    const sys_seconds instant(wall.time_since_epoch() - minutes(offset));
    // An offset moves the date by less than a day, so only the first and last years can leave the range.
    if (y == 1 || y == 9999) {
        // 0001-01-01T00:30:00+01:00, for example, falls on the last day of year 0 in UTC.
        const int utc_year = static_cast<int>(year_month_day(floor<days>(instant)).year());
        if (utc_year < 1 || utc_year > 9999) return fail("outside the years 0001 to 9999 in UTC");
    }
    return Datetime(instant, nanos, offset);
}

Datetime Datetime::now() { return Datetime(time_point_cast<nanoseconds>(system_clock::now()), 0); }

// Keeps the instant and changes only the wall-clock time in which it is shown.
Datetime Datetime::with_offset(int offset_minutes) const {
    if (offset_minutes < -max_offset || offset_minutes > max_offset) logging::fatal("Datetime offset out of range");
    return Datetime(seconds_, nanos_, offset_minutes);
}

// Moves the date on the value's own wall clock and keeps time of day and offset. A day that the
// target month lacks becomes its last day: 2024-01-31 plus one month is 2024-02-29, and taking the
// month off again gives 2024-01-29.
Datetime Datetime::add_months(int months) const {
    const local_seconds wall = wall_clock();
    const auto day = floor<local_days::duration>(wall);
    const auto time_of_day = wall - day;
    year_month_day ymd{local_days(day)};
    ymd += std::chrono::months(months);
    if (!ymd.ok()) ymd = ymd.year() / ymd.month() / last;
    const local_seconds moved = local_days(ymd) + time_of_day;
    return Datetime(sys_seconds(moved.time_since_epoch() - minutes(offset_)), nanos_, offset_);
}

std::string Datetime::to_string() const {
    std::array<char, 40> buffer;
    char* out = put_wall(buffer.data(), wall_clock());
    if (nanos_ != 0) {
        *out++ = '.';
        // Prints the shortest of 3, 6 or 9 digits that loses nothing: 250,000,000 ns gives ".250",
        // 1,000 ns gives ".000001".
        if (nanos_ % 1'000'000 == 0) out = put(out, nanos_ / 1'000'000, 3);
        else if (nanos_ % 1'000 == 0) out = put(out, nanos_ / 1'000, 6);
        else out = put(out, nanos_, 9);
    }
    if (offset_ == 0) {
        *out++ = 'Z';
    } else {
        // Split without the sign, as -330 would otherwise give negative hours and minutes; it
        // prints as "-05:30".
        const int magnitude = offset_ < 0 ? -offset_ : offset_;
        *out++ = offset_ < 0 ? '-' : '+';
        out = put(out, static_cast<unsigned>(magnitude / 60), 2);
        *out++ = ':';
        out = put(out, static_cast<unsigned>(magnitude % 60), 2);
    }
    return std::string(buffer.data(), out);
}

// The length is fixed for years 0 to 9999, so such strings sort as text in order of time.
std::string Datetime::to_record_string() const {
    std::array<char, 32> buffer;
    char* out = put_wall(buffer.data(), std::chrono::local_seconds(seconds_.time_since_epoch()));
    *out++ = '.';
    // Cuts to microseconds without rounding: 1,234,567 ns gives ".001234".
    out = put(out, nanos_ / 1'000, 6);
    *out++ = 'Z';
    return std::string(buffer.data(), out);
}

}  // namespace atproto
