/*
 * Turns records into text lines on a stdio stream, or keeps them in memory for later queries.
 * StreamSink settles colour once, at construction, and formats each line before locking, so its
 * mutex covers just the output. CaptureSink takes its mutex for every access to the records.
 */
#include <logging/sinks.hpp>

#include <algorithm>
#include <ctime>
#include <unistd.h>

namespace logging {
namespace {

std::string_view ansi_colour(Level level) {
    switch (level) {
        case Level::Error: return "\x1b[31m";
        case Level::Warn: return "\x1b[33m";
        case Level::Info: return "\x1b[34m";
        case Level::Debug: return "\x1b[36m";
        case Level::Trace: return "\x1b[35m";
    }
    return "";
}

}  // namespace

std::string format_line(std::chrono::system_clock::time_point when, Level level, std::string_view message,
                        bool colour) {
    using namespace std::chrono;
    const auto since_epoch = when.time_since_epoch();
    // Rounding down keeps millis within 0 to 999 even before the epoch: -0.25 s gives secs -1 and
    // millis 750.
    const auto secs = floor<seconds>(since_epoch);
    const auto millis = duration_cast<milliseconds>(since_epoch - secs).count();
    const std::time_t t = secs.count();
    std::tm local{};
    localtime_r(&t, &local);  // honours TZ

    // The sign is split off so that division works on a positive number: -12600 s becomes -210
    // minutes, printed as -03:30.
    const long offset_minutes = local.tm_gmtoff / 60;
    const char sign = offset_minutes < 0 ? '-' : '+';
    const long abs_offset = offset_minutes < 0 ? -offset_minutes : offset_minutes;

    std::string line;
    // 48 is the fixed part at its longest: colour 5, time 29, separator 3, level 5, reset 4, blank
    // and line feed 2.
    line.reserve(message.size() + 48);
    if (colour) {
        line += ansi_colour(level);
    }
    fmt::format_to(std::back_inserter(line), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}{}{:02}:{:02} - {}",
                   local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                   millis, sign, abs_offset / 60, abs_offset % 60, level_name(level));
    if (colour) {
        line += "\x1b[0m";
    }
    line += ' ';
    line += message;
    line += '\n';
    return line;
}

// The stream is not closed by this class, so it must stay open as long as the sink is used.
StreamSink::StreamSink(std::FILE* stream) : stream_(stream), colour_(::isatty(::fileno(stream)) == 1) {}

void StreamSink::write(Level level, std::string_view, std::string_view message) {
    // The time is taken before the lock, so lines from competing threads can appear slightly out
    // of time order.
    const auto line = format_line(std::chrono::system_clock::now(), level, message, colour_);
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stream_);
    std::fflush(stream_);
}

void CaptureSink::write(Level level, std::string_view target, std::string_view message) {
    std::lock_guard lock(mutex_);
    records_.push_back({level, std::string(target), std::string(message)});
}

std::vector<CaptureSink::Record> CaptureSink::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

void CaptureSink::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

bool CaptureSink::contains(Level level, std::string_view target, std::string_view text) const {
    std::lock_guard lock(mutex_);
    return std::ranges::any_of(records_, [&](const Record& r) {
        // The target must match exactly, with no module prefix rule; an empty text matches every
        // message.
        return r.level == level && r.target == target && r.message.find(text) != std::string::npos;
    });
}

}  // namespace logging
