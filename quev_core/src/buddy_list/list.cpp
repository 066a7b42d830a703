/*
 * Holds the groups by name and routes messages to them. A service result goes to the group it
 * belongs to, made on first need, or else to all groups; a window message moves the selection or
 * toggles a group. The selected member and the mark on the group or row it names are kept in step:
 * deselect clears both before a new one is set, so at most one line is marked.
 */
#include <quev_core/buddy_list/list.hpp>

#include "names.hpp"

#include <utility>
#include <vector>

namespace quev_core::buddy_list {

List::List(std::string account_id, Now now) : account(std::move(account_id)), now_(std::move(now)) {}

// Runs make only when the name is missing. A new name goes to the end of numbered_ and keeps its
// place there, so the group numbers in row keys stay fixed as groups are added.
template <class Make>
Group& List::group(const std::string& name, Make make) {
    auto it = groups.find(name);
    if (it == groups.end()) {
        it = groups.emplace(name, make()).first;
        numbered_.push_back(name);
    }
    return it->second;
}

void List::deselect() {
    if (!selected) return;
    const Message taken = *std::exchange(selected, std::nullopt);
    if (const auto* s = std::get_if<bm::SelectListRow>(&taken)) {
        if (auto it = groups.find(s->group); it != groups.end()) it->second.selected = false;
    } else if (const auto* s = std::get_if<bm::SelectChildRow>(&taken)) {
        if (auto it = groups.find(s->group); it != groups.end()) it->second.select_row(s->id, false);
    }
}

Task List::update(const quev_core::Message& message) {
    if (const auto* c = std::get_if<am::Client>(&message)) return update_client(message, *c->message);
    const auto* b = std::get_if<am::BuddyList>(&message);
    if (!b) return Task::none();

    if (std::holds_alternative<bm::SelectRow>(b->message)) {
        deselect();
    } else if (const auto* s = std::get_if<bm::SelectListRow>(&b->message)) {
        deselect();
        if (auto it = groups.find(s->group); it != groups.end()) {
            selected = *s;
            it->second.selected = true;
        }
    } else if (const auto* s = std::get_if<bm::SelectChildRow>(&b->message)) {
        // A row that is gone still clears the selection.
        deselect();
        // The selection is recorded only if select_row found the row, so a later deselect has a
        // mark to clear.
        if (auto it = groups.find(s->group); it != groups.end() && it->second.select_row(s->id, true)) selected = *s;
    } else if (const auto* t = std::get_if<bm::ToggleList>(&b->message)) {
        if (auto it = groups.find(t->group); it != groups.end()) it->second.expanded = !it->second.expanded;
    }
    return Task::none();
}

Task List::update_client(const quev_core::Message& message, const bsky::Message& result) {
    // "Chats", "Lists" and "Feeds" start open or closed as they do; buddy
    // groups open.
    const auto made = [this](std::string name, bool expanded = true, bool offline = false) {
        // Captures by copy, since the returned lambda runs after the parameters of this one are
        // gone.
        return [this, name, expanded, offline] {
            Group g = new_group(account, name);
            g.expanded = expanded;
            g.offline = offline;
            return g;
        };
    };
    if (const auto* b = std::get_if<bsky::message::BuddyAdded>(&result)) {
        // Every buddy has a row in "Offline" and one in its own group; each
        // group shows it only while it belongs there.
        Task offline = group("Offline", made("Offline", false, true)).update(message);
        const std::string& title = b->buddy.list.title;
        return Task::batch(std::move(offline), group(title, made(title)).update(message));
    }
    if (std::holds_alternative<bsky::message::ChatUpdated>(result)) {
        return group("Chats", made("Chats")).update(message);
    }
    if (std::holds_alternative<bsky::message::NewList>(result)) {
        return group("Lists", made("Lists", false)).update(message);
    }
    if (std::holds_alternative<bsky::message::NewFeed>(result)) {
        return group("Feeds", made("Feeds")).update(message);
    }

    // Other results go to every group, since one buddy can have rows in both "Offline" and its own
    // group. A group with no matching entry does nothing.
    std::vector<Task> tasks;
    for (auto& [name, g] : groups) tasks.push_back(g.update(message));
    return Task::batch(std::move(tasks));
}

}  // namespace quev_core::buddy_list
