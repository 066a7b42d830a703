#pragma once
// A feed or list entry of the buddy list.

#include <logging/debug_form.hpp>
#include <quev_client/datetime.hpp>

#include <string>

namespace quev_client::bluesky {

struct ListFeed {
    std::string id;  // "Following", "Mutuals" or an AT URI
    std::string title;
    Datetime sort_at;

    bool operator==(const ListFeed&) const = default;
};

void debug_fmt(logging::debug_form::Out& out, const ListFeed& value);

}  // namespace quev_client::bluesky
