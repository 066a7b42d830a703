#include <quev_core/buddy_list/list.hpp>

#include <utility>
#include <vector>

namespace quev_core::buddy_list {

namespace {

namespace bsky = quev_client::bluesky;
namespace am = quev_core::message;
namespace bm = buddy_list::message;

// The groups whose header double-click toggles them rather than opening a
// list window, and whether they start expanded.
Group toggling_group(const std::string& account, const std::string& name, bool expanded) {
    Group g = new_group(account, name);
    g.on_open = am::BuddyList{bm::ToggleList{name}};
    g.expanded = expanded;
    return g;
}

template <class Make>
Group& find_or_make(std::map<std::string, Group>& groups, const std::string& name, Make make) {
    auto it = groups.find(name);
    if (it == groups.end()) it = groups.emplace(name, make()).first;
    return it->second;
}

}  // namespace

List::List(std::string account_id, Now now) : account(std::move(account_id)), now_(std::move(now)) {}

void List::deselect() {
    if (!selected) return;
    const Message taken = *std::exchange(selected, std::nullopt);
    if (const auto* s = std::get_if<bm::SelectListRow>(&taken)) {
        if (auto it = groups.find(s->group); it != groups.end()) it->second.selected = false;
    } else if (const auto* s = std::get_if<bm::SelectChildRow>(&taken)) {
        if (auto it = groups.find(s->group); it != groups.end()) {
            if (auto row = it->second.children.find(s->id); row != it->second.children.end()) {
                row->second.set_selected(false);
            }
        }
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
        if (auto it = groups.find(s->group); it != groups.end()) {
            if (auto row = it->second.children.find(s->id); row != it->second.children.end()) {
                selected = *s;
                row->second.set_selected(true);
            }
        }
    } else if (const auto* t = std::get_if<bm::ToggleList>(&b->message)) {
        if (auto it = groups.find(t->group); it != groups.end()) it->second.expanded = !it->second.expanded;
    }
    return Task::none();
}

Task List::update_client(const quev_core::Message& message, const bsky::Message& result) {
    const auto plain = [this](std::string name) { return [this, name] { return new_group(account, name); }; };
    const auto toggling = [this](std::string name, bool expanded) {
        return [this, name, expanded] { return toggling_group(account, name, expanded); };
    };
    if (const auto* b = std::get_if<bsky::message::BuddyAdded>(&result)) {
        // Every buddy has a row in "Offline" and one in its own group; each
        // group shows it only while it belongs there.
        Task offline = find_or_make(groups, "Offline", [&] {
                           Group g = new_group(account, "Offline");
                           g.offline = true;
                           g.expanded = false;
                           return g;
                       }).update(message);
        const std::string& title = b->buddy.list.title;
        return Task::batch(std::move(offline), find_or_make(groups, title, plain(title)).update(message));
    }
    if (std::holds_alternative<bsky::message::ChatUpdated>(result)) {
        return find_or_make(groups, "Chats", toggling("Chats", true)).update(message);
    }
    if (std::holds_alternative<bsky::message::NewList>(result)) {
        return find_or_make(groups, "Lists", toggling("Lists", false)).update(message);
    }
    if (std::holds_alternative<bsky::message::NewFeed>(result)) {
        return find_or_make(groups, "Feeds", toggling("Feeds", true)).update(message);
    }

    std::vector<Task> tasks;
    for (auto& [name, g] : groups) tasks.push_back(g.update(message));
    return Task::batch(std::move(tasks));
}

}  // namespace quev_core::buddy_list
