/*
 * Decides from the last activity whether a buddy is online, one without any being offline, and
 * writes times as text for sort keys.
 */
#include <quev_core/buddy_list/time.hpp>

#include <chrono>

namespace quev_core::buddy_list {

bool is_online(const std::optional<Datetime>& last_active, const Datetime& now) {
    if (!last_active) return false;
    using namespace std::chrono;
    const nanoseconds since = (now.utc_seconds() - last_active->utc_seconds()) + nanoseconds(now.subsecond_nanos()) -
                              nanoseconds(last_active->subsecond_nanos());
    // Whole seconds, truncated toward zero: activity in the future counts.
    return duration_cast<seconds>(since).count() < online_seconds;
}

std::string rfc3339(const Datetime& t) {
    std::string text = t.to_string();
    // In ASCII '+' sorts before '.' and the digits while 'Z' sorts after them, so this ending puts
    // "12:00:00+00:00" before "12:00:00.5+00:00".
    if (!text.empty() && text.back() == 'Z') text.replace(text.size() - 1, 1, "+00:00");
    return text;
}

}  // namespace quev_core::buddy_list
