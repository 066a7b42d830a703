/*
 * Checks the text of a log line, the filter that lets lines through, and the sinks that receive
 * them. The formatting tests share one fixed instant and set TZ themselves, so their expected
 * strings do not depend on the machine. Tests that log through the global functions hold a
 * ScopedCapture, which puts the earlier sink back for the tests that follow.
 */
#include <logging/log.hpp>
#include <logging/sinks.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>

namespace {

using namespace std::chrono;

// Sets TZ for the duration of a test and restores it afterwards.
class ScopedTz {
public:
    // Changes the environment of the whole process, so no other thread may be using local time
    // meanwhile. The old value is copied into a string because setenv can invalidate the pointer
    // getenv returned, and tzset makes the C library take up the new zone.
    explicit ScopedTz(const char* tz) {
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
        }
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTz() {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Empty when TZ was not set at all, which the destructor restores by unsetting it; an empty TZ
    // would be a different setting.
    std::optional<std::string> saved_;
};

// 2024-03-05T14:07:09.042Z
const system_clock::time_point instant = sys_days{2024y / March / 5} + 14h + 7min + 9s + 42ms;

TEST(LogLine, FormatPerLevel) {
    ScopedTz tz("UTC0");
    struct Case {
        logging::Level level;
        const char* expected;
    };
    const Case cases[] = {
        {logging::Level::Error, "2024-03-05T14:07:09.042+00:00 - ERROR boom\n"},
        {logging::Level::Warn, "2024-03-05T14:07:09.042+00:00 - WARN boom\n"},
        {logging::Level::Info, "2024-03-05T14:07:09.042+00:00 - INFO boom\n"},
        {logging::Level::Debug, "2024-03-05T14:07:09.042+00:00 - DEBUG boom\n"},
        {logging::Level::Trace, "2024-03-05T14:07:09.042+00:00 - TRACE boom\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logging::format_line(instant, c.level, "boom", false), c.expected);
    }
}

TEST(LogLine, HonoursTz) {
    struct Case {
        const char* tz;
        const char* expected;
    };
    // POSIX zone strings count westwards, so "CET-1" is one hour ahead of UTC: 14:07 becomes
    // 15:07. On 5 March both summer-time rules are still to start (last and second Sunday of
    // March), so standard offsets apply. The half-hour zones check the minutes: 14:07 plus 5:30 is
    // 19:37, and minus 3:30 is 10:37.
    const Case cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-03-05T15:07:09.042+01:00 - WARN x\n"},
        {"EST5EDT,M3.2.0,M11.1.0", "2024-03-05T09:07:09.042-05:00 - WARN x\n"},
        {"<+0530>-5:30", "2024-03-05T19:37:09.042+05:30 - WARN x\n"},
        {"<-0330>3:30", "2024-03-05T10:37:09.042-03:30 - WARN x\n"},
    };
    for (const auto& c : cases) {
        // Built inside the loop so that each zone is undone before the next is set.
        ScopedTz tz(c.tz);
        EXPECT_EQ(logging::format_line(instant, logging::Level::Warn, "x", false), c.expected) << c.tz;
    }
}

TEST(LogLine, ColourWrapsTimeAndLevelOnly) {
    ScopedTz tz("UTC0");
    EXPECT_EQ(logging::format_line(instant, logging::Level::Error, "m", true),
              "\x1b[31m2024-03-05T14:07:09.042+00:00 - ERROR\x1b[0m m\n");
    EXPECT_EQ(logging::format_line(instant, logging::Level::Trace, "m", true),
              "\x1b[35m2024-03-05T14:07:09.042+00:00 - TRACE\x1b[0m m\n");
}

TEST(LogFilter, TargetsAndLevels) {
    const auto filter = logging::default_filter();
    struct Case {
        logging::Level level;
        const char* target;
        bool enabled;
    };
    // A target matches by whole "::" segments: "quev_clientx" and "quev_core:" begin like accepted
    // names but are refused. Level counts too, as the same "quev_client::bluesky" passes at Warn
    // and not at Debug.
    const Case cases[] = {
        {logging::Level::Info, "quev", true},
        {logging::Level::Error, "quev_core::app", true},
        {logging::Level::Warn, "quev_client::bluesky", true},
        {logging::Level::Error, "quev_win9x::scrollable", true},
        {logging::Level::Error, "quev_client::bluesky::chat", true},
        {logging::Level::Error, "quev_clientx", false},
        {logging::Level::Error, "quevx::a", false},
        {logging::Level::Error, "quev_core:", false},
        {logging::Level::Error, "atproto::xrpc", false},
        {logging::Level::Error, "", false},
        {logging::Level::Debug, "quev_client::bluesky", false},
        {logging::Level::Trace, "quev_core::app", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filter.enabled(c.level, c.target), c.enabled) << c.target << " " << logging::level_name(c.level);
    }
}

TEST(LogStream, NoColourWhenNotATerminal) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        auto sink = std::make_shared<logging::StreamSink>(file);
        EXPECT_FALSE(sink->colour());
        logging::ScopedCapture restore;  // put the previous sink back afterwards
        // Must follow the ScopedCapture, which puts its own sink in place when built; the other
        // way round the file would stay empty.
        logging::install(sink, logging::default_filter());
        logging::error("quev_client::bluesky", "MarkRead {}", 7);
        logging::debug("quev_client::bluesky", "hidden");
        logging::error("atproto", "hidden too");
    }
    // The stream was last written to, and C requires a flush or a repositioning before it is read.
    std::rewind(file);
    char buffer[256] = {};
    const auto n = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    const std::string text(buffer, n);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    // regex_match must cover the whole text, so either hidden line would fail it. The time is the
    // current one in the local zone, so only its shape is checked.
    EXPECT_TRUE(std::regex_match(
        text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d - ERROR MarkRead 7\n)")))
        << text;
}

TEST(LogCapture, RecordsLevelTargetText) {
    logging::ScopedCapture capture;
    logging::warn("quev_core::app", "SignOnFailure {}", "\"bad\"");
    logging::trace("quev", "fonts");
    logging::error("elsewhere", "dropped");
    const auto records = capture.sink().records();
    // The Trace line is kept and the "elsewhere" one dropped, so a capture still filters by
    // target. The assertion stops the test before records[0] could be read from an empty list.
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0],
              (logging::CaptureSink::Record{logging::Level::Warn, "quev_core::app", "SignOnFailure \"bad\""}));
    EXPECT_TRUE(capture.sink().contains(logging::Level::Trace, "quev", "fonts"));
}

// EXPECT_DEATH runs the call in a child process and matches the text against its stderr, so the
// test run itself survives.
TEST(LogFatal, WritesTextAndAborts) { EXPECT_DEATH(logging::fatal("window missing!"), "window missing!"); }

}  // namespace
