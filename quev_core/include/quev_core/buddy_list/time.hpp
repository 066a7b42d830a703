#pragma once
// Time as the Buddy List reads it: the clock, the online test and the
// RFC 3339 text of the sort keys.

#include <quev_client/datetime.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quev_core::buddy_list {

using quev_client::Datetime;

// The current time; the wall clock in the program, a fixed instant in tests.
using Now = std::function<Datetime()>;

// Activity seen this recently, in whole seconds, keeps an account online.
inline constexpr std::int64_t online_seconds = 900;

// Online: some activity seen less than 900 whole seconds before `now`
// (activity dated in the future counts); never seen active is offline.
bool is_online(const std::optional<Datetime>& last_active, const Datetime& now);

// RFC 3339 text as the sort keys use it: UTC written "+00:00".
std::string rfc3339(const Datetime& t);

}  // namespace quev_core::buddy_list
