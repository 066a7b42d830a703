/*
 * Holds the one sink and filter that every logging call shares, behind a reader/writer mutex. A
 * record first passes enabled() and is then handed to write(), each locking for itself, so the
 * sink may change between the two. ScopedCapture swaps both in place and puts them back through
 * install().
 */
#include <logging/log.hpp>
#include <logging/sinks.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <shared_mutex>
#include <utility>

namespace logging {
namespace {

struct State {
    std::shared_mutex mutex;
    std::shared_ptr<Sink> sink;
    Filter filter;
};

State& state() {
    // Built on first use, so records logged before install() go to standard error under the
    // default filter.
    static State instance{{}, std::make_shared<StreamSink>(stderr), default_filter()};
    return instance;
}

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return "?";
}

bool Filter::enabled(Level level, std::string_view target) const {
    // Larger values are more verbose: with Info (3) as the maximum, Debug (4) is refused.
    if (level > max_level) {
        return false;
    }
    for (const auto& module : modules) {
        if (target.starts_with(module) &&
            (target.size() == module.size() || target.substr(module.size()).starts_with("::"))) {
            return true;
        }
    }
    return false;
}

Filter default_filter() { return {{"quev", "quev_core", "quev_client", "quev_win9x"}, Level::Info}; }

void install(std::shared_ptr<Sink> sink, Filter filter) {
    auto& s = state();
    std::unique_lock lock(s.mutex);
    s.sink = std::move(sink);
    s.filter = std::move(filter);
}

bool enabled(Level level, std::string_view target) {
    auto& s = state();
    std::shared_lock lock(s.mutex);
    // Installing a null sink turns logging off here, before any formatting.
    return s.sink && s.filter.enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message) {
    std::shared_ptr<Sink> sink;
    {
        auto& s = state();
        std::shared_lock lock(s.mutex);
        // The copy keeps the sink alive if install() replaces it meanwhile, and lets the write run
        // without the lock.
        sink = s.sink;
    }
    if (sink) {
        sink->write(level, target, message);
    }
}

void fatal(std::string_view text) {
    // The precision bounds the read, since a string_view need not end in a null character.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    std::abort();
}

ScopedCapture::ScopedCapture(Filter filter) : sink_(std::make_shared<CaptureSink>()) {
    auto& s = state();
    std::unique_lock lock(s.mutex);
    previous_sink_ = std::exchange(s.sink, sink_);
    previous_filter_ = std::exchange(s.filter, std::move(filter));
}

// Nested captures must end in reverse order, or an older sink comes back too early.
ScopedCapture::~ScopedCapture() { install(std::move(previous_sink_), std::move(previous_filter_)); }

}  // namespace logging
