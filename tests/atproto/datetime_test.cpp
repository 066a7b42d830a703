/*
 * Checks how timestamps are read, printed, compared and shifted, using tables of text and expected
 * text. A value holds an instant plus an offset from UTC: comparison looks at the instant alone,
 * while the standard form and month arithmetic also use the offset. Parsing returns either a value
 * or an error, so the table tests check which one they got before looking inside. The record form
 * drops the offset and prints in UTC.
 */
#include <atproto/datetime.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using atproto::Datetime;

TEST(Datetime, ParsesAndRenders) {
    struct Case {
        std::string text;
        // Keeps the value's own offset and prints no fraction, or three, six or nine digits,
        // whichever is the fewest that holds it: .12 becomes .120 and .1234 becomes .123400.
        std::string standard;  // to_string()
        // In UTC with exactly six fraction digits, the rest cut off: .123456789 becomes .123456,
        // and .999999999 becomes .999999 without carrying into the next second.
        std::string record;    // to_record_string()
        // Minutes ahead of UTC, negative when behind. UTC is the written time minus this: 12:00 at
        // +05:30 is 330, giving 06:30Z, and 23:20:50 at -07:00 is -420, giving 06:20:50Z the next
        // day.
        int offset;
    };
    const std::vector<Case> cases = {
        {"2024-02-29T12:00:00Z", "2024-02-29T12:00:00Z", "2024-02-29T12:00:00.000000Z", 0},
        {"2024-02-29T12:00:00.12+05:30", "2024-02-29T12:00:00.120+05:30", "2024-02-29T06:30:00.120000Z", 330},
        {"2026-12-17T03:46:38.390Z", "2026-12-17T03:46:38.390Z", "2026-12-17T03:46:38.390000Z", 0},
        {"1985-04-12T23:20:50.000Z", "1985-04-12T23:20:50Z", "1985-04-12T23:20:50.000000Z", 0},
        {"1985-04-12T23:20:50.1234Z", "1985-04-12T23:20:50.123400Z", "1985-04-12T23:20:50.123400Z", 0},
        {"1985-04-12T23:20:50.123456Z", "1985-04-12T23:20:50.123456Z", "1985-04-12T23:20:50.123456Z", 0},
        {"1985-04-12T23:20:50.000001Z", "1985-04-12T23:20:50.000001Z", "1985-04-12T23:20:50.000001Z", 0},
        {"1985-04-12T23:20:50.123456789Z", "1985-04-12T23:20:50.123456789Z", "1985-04-12T23:20:50.123456Z", 0},
        // Digits past nanoseconds are dropped, not rounded.
        {"1985-04-12T23:20:50.1234567899999Z", "1985-04-12T23:20:50.123456789Z", "1985-04-12T23:20:50.123456Z", 0},
        // +00:00 is the same offset as Z and renders as Z.
        {"1985-04-12T23:20:50+00:00", "1985-04-12T23:20:50Z", "1985-04-12T23:20:50.000000Z", 0},
        {"1985-04-12T23:20:50-07:00", "1985-04-12T23:20:50-07:00", "1985-04-13T06:20:50.000000Z", -420},
        {"2000-01-01T00:30:00+23:59", "2000-01-01T00:30:00+23:59", "1999-12-31T00:31:00.000000Z", 1439},
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z", "0001-01-01T00:00:00.000000Z", 0},
        {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999Z", 0},
        // Next to the edge years an offset moves the date into them, not out of the range.
        {"0002-01-01T00:30:00+01:00", "0002-01-01T00:30:00+01:00", "0001-12-31T23:30:00.000000Z", 60},
        {"9998-12-31T23:00:00-01:00", "9998-12-31T23:00:00-01:00", "9999-01-01T00:00:00.000000Z", -60},
        {"1969-12-31T23:59:59.5Z", "1969-12-31T23:59:59.500Z", "1969-12-31T23:59:59.500000Z", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = Datetime::parse(c.text);
        // Stops the whole test on a failure, since the lines below dereference the result. The
        // message, and so error(), is evaluated only when parsing failed.
        ASSERT_TRUE(parsed) << fmt::format("{}", parsed.error());
        EXPECT_EQ(parsed->to_string(), c.standard);
        EXPECT_EQ(parsed->to_record_string(), c.record);
        EXPECT_EQ(parsed->offset_minutes(), c.offset);
        // Formatting through fmt must give the same text as to_string().
        EXPECT_EQ(fmt::format("{}", *parsed), c.standard);
        // The standard form reads back as the same instant and offset.
        const auto again = Datetime::parse(parsed->to_string());
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *parsed);
        // Checked separately because equality ignores the offset, so the line above would pass
        // even if the offset were lost.
        EXPECT_EQ(again->offset_minutes(), parsed->offset_minutes());
    }
}

TEST(Datetime, RejectsMalformedText) {
    // Each entry breaks the syntax, a field's range, the calendar or the length limit. The last
    // has 20 characters, 60 digits and a Z, 81 in all; its length is what rules it out, as surplus
    // fraction digits alone are accepted and dropped.
    const std::vector<std::string> bad = {
        "",
        "1985-04-12",
        "1985-04-12T23:20:50",   // no time zone
        "1985-04-12t23:20:50Z",  // lower-case t
        "1985-04-12T23:20:50z",  // lower-case z
        "1985-04-12 23:20:50Z",
        "1985-04-12T23:20Z",
        "1985-4-12T23:20:50Z",
        "19850412T232050Z",
        "+1985-04-12T23:20:50Z",
        "1985-04-12T23:20:50.Z",  // empty fraction
        "1985-04-12T23:20:50,123Z",
        "1985-04-12T23:20:50.1a3Z",
        "1985-04-12T23:20:50-00:00",  // unknown local offset
        "1985-04-12T23:20:50+0500",
        "1985-04-12T23:20:50+05",
        "1985-04-12T23:20:50+05:30:00",
        "1985-04-12T23:20:50+24:00",
        "1985-04-12T23:20:50+05:60",
        "1985-04-12T23:20:50ZZ",
        "1985-04-12T23:20:50Z ",
        " 1985-04-12T23:20:50Z",
        "1985-02-29T00:00:00Z",  // not a leap year
        "2023-13-01T00:00:00Z",
        "2023-00-01T00:00:00Z",
        "2023-01-32T00:00:00Z",
        "2023-04-31T00:00:00Z",
        "1985-04-12T24:00:00Z",
        "1985-04-12T23:60:00Z",
        "1985-04-12T23:59:60Z",  // leap seconds are not representable
        "0000-01-01T00:00:00Z",
        "9999-12-31T23:00:00-01:00",                          // year 10000 in UTC
        "0001-01-01T00:30:00+01:00",                          // year 0 in UTC
        "1985-04-12T23:20:50." + std::string(60, '1') + "Z",  // longer than 64 characters
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        const auto parsed = Datetime::parse(text);
        ASSERT_FALSE(parsed) << parsed->to_string();
        // Reached only when there is an error to read, thanks to the assertion above.
        EXPECT_EQ(parsed.error().kind, atproto::Error::Kind::Invalid);
    }
}

TEST(Datetime, ComparesInstantsAcrossOffsets) {
    const auto a = *Datetime::parse("2024-01-01T10:00:00+01:00");
    const auto b = *Datetime::parse("2024-01-01T09:00:00Z");
    const auto c = *Datetime::parse("2024-01-01T09:00:00.000000001Z");
    EXPECT_EQ(a, b);
    // Equal instants can still print differently: 10:00+01:00 and 09:00Z are the same moment, each
    // shown with its own offset.
    EXPECT_NE(a.to_string(), b.to_string());
    EXPECT_LT(b, c);
    EXPECT_GT(c, a);
    EXPECT_EQ(a.to_utc().to_string(), "2024-01-01T09:00:00Z");
    // Changes only how the instant is shown: 150 minutes before 09:00 is 06:30.
    EXPECT_EQ(b.with_offset(-150).to_string(), "2024-01-01T06:30:00-02:30");
    // The wall clock is the local reading, 10:00 against 09:00, so equal instants differ here by
    // their offsets.
    EXPECT_EQ(a.wall_clock().time_since_epoch() - b.wall_clock().time_since_epoch(), std::chrono::hours(1));
}

TEST(Datetime, AddsCalendarMonthsWithTheDayClamped) {
    struct Case {
        std::string start;
        int months;
        std::string expected;
    };
    // A day missing from the target month becomes that month's last day, and the time of day and
    // offset stay put. From 29 February 2024, 24 months lead to 28 February 2026, but 48 reach
    // another leap year and keep the 29th.
    const std::vector<Case> cases = {
        {"2024-02-29T10:00:00Z", 24, "2026-02-28T10:00:00Z"},
        {"2024-02-29T10:00:00Z", 48, "2028-02-29T10:00:00Z"},
        {"2024-01-31T00:00:00Z", 1, "2024-02-29T00:00:00Z"},
        {"2023-01-31T00:00:00Z", 1, "2023-02-28T00:00:00Z"},
        {"2024-08-31T08:00:00Z", 1, "2024-09-30T08:00:00Z"},
        {"2024-12-15T23:59:59.999Z", 1, "2025-01-15T23:59:59.999Z"},
        {"2024-03-31T12:30:00.5+05:30", -1, "2024-02-29T12:30:00.500+05:30"},
        {"2024-05-31T00:00:00Z", 0, "2024-05-31T00:00:00Z"},
        // The calendar is the value's own: 31 January 23:30 at -02:00 is
        // already 1 February in UTC, yet one month on is 29 February.
        {"2024-01-31T23:30:00-02:00", 1, "2024-02-29T23:30:00-02:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(Datetime::parse(c.start)->add_months(c.months).to_string(), c.expected);
    }
}

TEST(Datetime, ClockTimesAreUtcAndRecordFormHasSixDigits) {
    const auto before = std::chrono::system_clock::now();
    const auto now = Datetime::now();
    const auto after = std::chrono::system_clock::now();
    EXPECT_EQ(now.offset_minutes(), 0);
    // The bounds are inclusive because successive clock readings may be equal. The casts bring the
    // system clock's own tick to nanoseconds.
    EXPECT_GE(now, Datetime(std::chrono::time_point_cast<std::chrono::nanoseconds>(before)));
    EXPECT_LE(now, Datetime(std::chrono::time_point_cast<std::chrono::nanoseconds>(after)));
    const auto record = now.to_record_string();
    // 19 characters of date and time, a point, six digits and Z make 27. The size must hold before
    // index 19 is read.
    ASSERT_EQ(record.size(), 27u) << record;
    EXPECT_EQ(record[19], '.');
    EXPECT_EQ(record.back(), 'Z');
    EXPECT_TRUE(Datetime::parse(record));

    // A whole second still carries ".000000".
    using namespace std::chrono;
    const Datetime whole(sys_days(2025y / January / 2) + 3h + 4min + 5s);
    EXPECT_EQ(whole.to_record_string(), "2025-01-02T03:04:05.000000Z");
    EXPECT_EQ(Datetime(sys_days(2025y / January / 2) + 3h + 4min + 5s + 123456789ns).to_record_string(),
              "2025-01-02T03:04:05.123456Z");
    // A default-constructed value is the Unix epoch at offset zero.
    EXPECT_EQ(Datetime().to_string(), "1970-01-01T00:00:00Z");
}

}  // namespace
