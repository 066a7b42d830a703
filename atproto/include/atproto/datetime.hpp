#pragma once
// Date-times as the AT Protocol writes them: RFC 3339 with an upper-case "T",
// a required time zone ("Z" or ±hh:mm, never "-00:00") and an optional
// fraction of a second. A `Datetime` is an instant with nanosecond precision
// plus the UTC offset it was written with; two values compare as instants,
// whatever their offsets.
//
// Text forms:
// - `to_string()`: the standard form, in the value's own offset. The fraction
//   has 3, 6 or 9 digits, the fewest that hold it exactly, and is left out
//   when zero; offset 0 is written "Z", any other as ±hh:mm:
//   "2024-02-29T12:00:00Z", "2024-02-29T12:00:00.120+05:30",
//   "2024-02-29T12:00:00.000001-08:00".
// - `to_record_string()`: the form of a record's `createdAt`: the instant in
//   UTC with exactly six fraction digits (truncated) and "Z":
//   "2024-02-29T12:00:00.000000Z".

#include <atproto/error.hpp>

#include <fmt/format.h>

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace atproto {

class Datetime {
public:
    // 1970-01-01T00:00:00Z.
    Datetime() = default;

    // `offset_minutes` within ±(23 * 60 + 59).
    explicit Datetime(std::chrono::sys_time<std::chrono::nanoseconds> instant, int offset_minutes = 0);

    // Years 0001 to 9999 (also once moved to UTC); seconds 00 to 59 (no leap second); a fraction of
    // one or more digits, of which the first nine count.
    static Result<Datetime> parse(std::string_view text);

    // The clock's current time, offset 0.
    static Datetime now();

    std::chrono::sys_seconds utc_seconds() const noexcept { return seconds_; }  // whole seconds of the instant
    std::uint32_t subsecond_nanos() const noexcept { return nanos_; }           // 0 to 999999999
    int offset_minutes() const noexcept { return offset_; }
    // The wall-clock time in the value's own offset (for strftime-style text).
    std::chrono::local_seconds wall_clock() const noexcept {
        return std::chrono::local_seconds(seconds_.time_since_epoch() + std::chrono::minutes(offset_));
    }

    // The same instant in another offset.
    Datetime with_offset(int offset_minutes) const;
    Datetime to_utc() const { return with_offset(0); }

    // Calendar months added to the wall-clock date (time of day and offset
    // kept); a day past the end of the target month becomes its last day:
    // 2024-02-29 + 24 months = 2026-02-28, 2024-01-31 + 1 month = 2024-02-29.
    Datetime add_months(int months) const;

    std::string to_string() const;
    std::string to_record_string() const;

    friend bool operator==(const Datetime& a, const Datetime& b) noexcept {
        return a.seconds_ == b.seconds_ && a.nanos_ == b.nanos_;
    }
    friend std::strong_ordering operator<=>(const Datetime& a, const Datetime& b) noexcept {
        if (auto c = a.seconds_ <=> b.seconds_; c != 0) return c;
        return a.nanos_ <=> b.nanos_;
    }

private:
    Datetime(std::chrono::sys_seconds seconds, std::uint32_t nanos, int offset)
        : seconds_(seconds), nanos_(nanos), offset_(offset) {}

    std::chrono::sys_seconds seconds_{};
    std::uint32_t nanos_ = 0;
    int offset_ = 0;
};

}  // namespace atproto

template <>
struct fmt::formatter<atproto::Datetime> : fmt::formatter<std::string_view> {
    auto format(const atproto::Datetime& t, fmt::format_context& ctx) const -> decltype(ctx.out()) {
        return fmt::formatter<std::string_view>::format(t.to_string(), ctx);
    }
};
