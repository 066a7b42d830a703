/*
 * Turns client data into the text a chat shows: user names, a title made of the other members'
 * names, and a time in the local zone.
 */
#include <quev_core/chat/helpers.hpp>

#include <fmt/format.h>

#include <array>
#include <ctime>

namespace quev_core::chat {

std::string user_name(const quev_client::bluesky::User& user) {
    // An empty display name counts as none, so the handle stands in for it.
    if (user.display_name && !user.display_name->empty()) return *user.display_name;
    return user.handle;
}

std::string title_for_chat(std::string_view account, std::span<const quev_client::bluesky::User> members) {
    std::string title;
    for (const auto& member : members) {
        if (member.id == account) continue;
        // No space follows the comma: members a and b give "a,b".
        if (!title.empty()) title += ',';
        title += user_name(member);
    }
    return title;
}

std::string local_date_text(const quev_client::Datetime& time) {
    // Month names by hand: the GUI sets the process locale, and strftime's
    // %B would follow it.
    static constexpr std::array<std::string_view, 12> months = {"January",   "February", "March",    "April",
                                                                "May",       "June",     "July",     "August",
                                                                "September", "October",  "November", "December"};
    const std::time_t t = time.utc_seconds().time_since_epoch().count();
    ::tzset();  // localtime_r need not read TZ again, and tests change it
    std::tm local{};
    localtime_r(&t, &local);
    // Hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
    const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    // tm_mon counts from 0, so it indexes the table directly.
    return fmt::format("{} {:>2} at {:>2}:{:02} {}", months[static_cast<std::size_t>(local.tm_mon)], local.tm_mday,
                       hour12, local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
}

}  // namespace quev_core::chat
