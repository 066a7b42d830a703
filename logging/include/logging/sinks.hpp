#pragma once

#include <logging/log.hpp>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace logging {

// Renders one line: local time "%Y-%m-%dT%H:%M:%S%.3f%:z", " - ", level name,
// a blank, the message, a line feed. With colour, time and level name are
// written in the level's ANSI colour and the colour is reset before the message.
std::string format_line(std::chrono::system_clock::time_point when, Level level, std::string_view message, bool colour);

// Writes lines to a stdio stream; colour only when the stream is a terminal.
class StreamSink final : public Sink {
public:
    explicit StreamSink(std::FILE* stream);
    void write(Level level, std::string_view target, std::string_view message) override;
    bool colour() const { return colour_; }

private:
    std::FILE* stream_;
    bool colour_;
    std::mutex mutex_;
};

// Keeps every record in memory so tests can assert on log lines.
class CaptureSink final : public Sink {
public:
    struct Record {
        Level level;
        std::string target;
        std::string message;
        bool operator==(const Record&) const = default;
    };

    void write(Level level, std::string_view target, std::string_view message) override;
    std::vector<Record> records() const;
    void clear();
    // True when some record has this level and target and its message contains `text`.
    bool contains(Level level, std::string_view target, std::string_view text) const;

private:
    mutable std::mutex mutex_;
    std::vector<Record> records_;
};

// Installs a CaptureSink for the lifetime of the guard (with a filter that
// passes every level for the program's modules) and restores the previous one.
class ScopedCapture {
public:
    explicit ScopedCapture(Filter filter = {{"quev", "quev_core", "quev_client", "quev_win9x", "atproto", "ui"},
                                            Level::Trace});
    ~ScopedCapture();
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;

    CaptureSink& sink() { return *sink_; }

private:
    std::shared_ptr<CaptureSink> sink_;
    std::shared_ptr<Sink> previous_sink_;
    Filter previous_filter_;
};

}  // namespace logging
