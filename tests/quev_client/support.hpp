#pragma once
// Helpers shared by the client's tests.

#include <quev_client/datetime.hpp>

#include <date/date.h>

#include <chrono>
#include <sstream>
#include <string>

namespace quev_client::testing {

// A date-time from RFC 3339 text such as "2024-05-06T07:08:09.5+02:00".
inline Datetime at(const std::string& text) {
    std::istringstream in(text);
    date::sys_time<std::chrono::nanoseconds> instant;
    in >> date::parse("%FT%T%Ez", instant);
    Datetime result{instant, {}};
    const auto sign = text.find_last_of("+-");
    const int hours = std::stoi(text.substr(sign + 1, 2));
    const int minutes = std::stoi(text.substr(sign + 4, 2));
    result.offset = std::chrono::minutes((text[sign] == '-' ? -1 : 1) * (hours * 60 + minutes));
    return result;
}

}  // namespace quev_client::testing
