#pragma once
// The state behind the Buddy List window: groups by name, and the one row
// that carries the selection mark.

#include <quev_core/buddy_list/message.hpp>
#include <quev_core/buddy_list/row.hpp>

#include <map>
#include <optional>
#include <string>

namespace quev_core::buddy_list {

class List {
public:
    explicit List(std::string account, Now now = &Datetime::now);

    // Selection and group toggles (`BuddyList(..)`), and client results
    // (`Client(..)`), which file rows into their groups. Anything else is
    // left alone.
    Task update(const quev_core::Message& message);
    void deselect();

    Datetime now() const { return now_(); }

    std::string account;
    // The `SelectListRow` or `SelectChildRow` that made the selection.
    std::optional<Message> selected;
    std::map<std::string, Group> groups;

private:
    Task update_client(const quev_core::Message& message, const quev_client::bluesky::Message& result);

    Now now_;
};

}  // namespace quev_core::buddy_list
