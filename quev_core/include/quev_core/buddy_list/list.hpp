#pragma once
// The state behind the Buddy List window: groups by name, and the one row
// that carries the selection mark.

#include <quev_core/buddy_list/group.hpp>
#include <quev_core/buddy_list/message.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

    // The groups as the window lists them, every header and the rows of the
    // expanded groups, as they stand at `now`: a column that builds and lays
    // out only the lines in view. Every group except the one with the
    // greatest name, in descending name order, then that one.
    Element view(const Datetime& now) const;

    std::string account;
    // The `SelectListRow` or `SelectChildRow` that made the selection.
    std::optional<Message> selected;
    std::map<std::string, Group> groups;

private:
    Task update_client(const quev_core::Message& message, const quev_client::bluesky::Message& result);
    template <class Make>
    Group& group(const std::string& name, Make make);
    // The line of a key that `view` gave.
    Element line(const ui::lazy::RowKey& key, const Datetime& now) const;

    // Lets a view's column reach the list while it exists: a copy or a
    // moved-to list starts without the handle its views were given.
    struct Handle {
        std::shared_ptr<const List*> list;
        Handle() = default;
        Handle(const Handle&) {}
        Handle& operator=(const Handle&) {
            list.reset();
            return *this;
        }
    };

    Now now_;
    // Group names by the number their lines' keys carry, from 1.
    std::vector<std::string> numbered_;
    mutable Handle handle_;
};

}  // namespace quev_core::buddy_list
