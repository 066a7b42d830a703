#pragma once
// One process-wide logger with module-path targets ("quev_client::bluesky").
// Lines are filtered by target and level before anything is formatted.

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace logging {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

std::string_view level_name(Level level);

// Where formatted records go. Implementations must be thread-safe.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(Level level, std::string_view target, std::string_view message) = 0;
};

// Which records pass: targets equal to one of the modules or below it
// ("quev_core::app" is below "quev_core"; "quev_corex" is not), at or above a level.
struct Filter {
    std::vector<std::string> modules;
    Level max_level = Level::Info;

    bool enabled(Level level, std::string_view target) const;
};

// The filter the program installs: its own modules at Info.
Filter default_filter();

// Installs the process's sink and filter. Meant to be called once at start-up;
// tests may replace them.
void install(std::shared_ptr<Sink> sink, Filter filter);

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message);

template <typename... Args>
void log(Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (enabled(level, target)) {
        write(level, target, fmt::format(format, std::forward<Args>(args)...));
    }
}

template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::Error, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::Warn, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::Info, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::Debug, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void trace(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::Trace, target, format, std::forward<Args>(args)...);
}

// A broken internal invariant: writes the text to standard error and aborts.
[[noreturn]] void fatal(std::string_view text);

}  // namespace logging
