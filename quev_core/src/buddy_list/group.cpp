/*
 * Keeps the rows of one Buddy List group and the order in which they are drawn. Service messages
 * reach update, which makes, changes or drops rows in children and notes their numbers in
 * order_.changed. Nothing is sorted then: the const readers shown, lines and header first call
 * sync, which moves just the noted rows and those whose online time has run out. order_ is thus a
 * cache written from const methods, and it stays right only if each row added, dropped or given a
 * new sort key is reported through changed.
 */
#include <quev_core/buddy_list/group.hpp>

#include "look.hpp"
#include "names.hpp"

#include <quev_core/buddy_list/select.hpp>
#include <quev_core/chat/helpers.hpp>

#include <quev_win9x/icons.hpp>

#include <ui/widgets.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <memory>

namespace quev_core::buddy_list {

namespace {

// Lines to a chunk of keys: a change remakes the chunks of its group.
constexpr std::size_t chunk_lines = 256;

}  // namespace

// Leaves expanded and offline at their defaults; List::update_client sets them. The messages carry
// the name, by which List finds the group again.
Group new_group(const std::string& account, const std::string& name) {
    Group g;
    g.account = account;
    g.name = name;
    g.on_select = am::BuddyList{bm::SelectListRow{name}};
    // A header names no list of the service: a double-click toggles it.
    g.on_open = am::BuddyList{bm::ToggleList{name}};
    g.on_toggle = am::BuddyList{bm::ToggleList{name}};
    return g;
}

std::uint32_t Group::number_of(const std::string& id) {
    auto [it, inserted] = numbers_.try_emplace(id, static_cast<std::uint32_t>(ids_.size() + 1));
    if (inserted) ids_.push_back(id);
    return it->second;
}

void Group::changed(const std::string& id) {
    if (auto it = numbers_.find(id); it != numbers_.end()) order_.changed.push_back(it->second);
}

// Keeps an id under one time in by_time: row_times remembers the last one, so the id leaves its
// old set before it joins the new.
void Group::refile(const std::string& id, const Datetime& time) {
    auto [it, inserted] = row_times.try_emplace(id, time);
    if (!inserted) {
        if (auto old = by_time.find(it->second); old != by_time.end()) old->second.erase(id);
        it->second = time;
    }
    by_time[time].insert(id);
}

Task Group::update(const AppMessage& message) {
    const auto* c = std::get_if<am::Client>(&message);
    if (!c) return Task::none();
    const bsky::Message& result = *c->message;
    Task task;
    // A feed or list opening as `kind`; a row once made stays as it is.
    const auto add_entry = [this](const auto& e, chat::ChatKind kind) {
        if (children
                .try_emplace(e.id, row::Feed{e.id, e.title, am::BuddyList{bm::SelectChildRow{name, e.id}},
                                             am::OpenChat{account, std::move(kind), e.title}, e.sort_at, false})
                .second) {
            // The number must exist before changed looks it up; changed ignores an id without one,
            // and the new row would not be filed.
            number_of(e.id);
            changed(e.id);
        }
        refile(e.id, e.sort_at);
    };

    if (const auto* m = std::get_if<bsky::message::BuddyAdded>(&result)) {
        const auto& user = m->buddy.user;
        // A buddy's row, once made, stays: a later report only refiles it.
        if (children
                .try_emplace(user.id, row::Buddy{user.id, user.handle, name, user.display_name, std::nullopt,
                                                 m->buddy.mutual, false})
                .second) {
            number_of(user.id);
            changed(user.id);
        }
        refile(user.id, m->buddy.sort_at);
    } else if (const auto* m = std::get_if<bsky::message::ChatUpdated>(&result)) {
        const auto& chat = m->chat;
        std::string title = chat::title_for_chat(account, chat.members);
        auto it = children.find(chat.id);
        if (it == children.end()) {
            it = children
                     .emplace(chat.id, row::Chat{chat.id, title, am::BuddyList{bm::SelectChildRow{name, chat.id}},
                                                 am::OpenChat{account, chat::ChatKind::chat(chat.id), title},
                                                 chat.sort_at, chat.unread_count, false})
                     .first;
            number_of(chat.id);
            changed(chat.id);
        }
        // The row keeps the time it was made with; title and count follow.
        if (auto* row = std::get_if<row::Chat>(&it->second)) {
            // Neither field is part of the sort key, so the row keeps its place and only the drawn
            // keys are remade. The comparison has to come before the two assignments below.
            if (row->unread != chat.unread_count || row->title != title) order_.stale = true;
            row->unread = chat.unread_count;
            row->title = std::move(title);
        }
        refile(chat.id, chat.sort_at);
        for (const auto& member : chat.members) member_chats[member.id].insert(chat.id);
    } else if (const auto* l = std::get_if<bsky::message::NewList>(&result)) {
        add_entry(l->list, chat::ChatKind::list(l->list.id));
    } else if (const auto* f = std::get_if<bsky::message::NewFeed>(&result)) {
        add_entry(f->feed, chat::ChatKind::feed(f->feed.id));
    } else if (const auto* b = std::get_if<bsky::message::UserBlocked>(&result)) {
        // The blocked account's conversations go, rows and windows; its
        // buddy rows stay. Conversations the service still reports come
        // back with the next listing.
        if (auto it = member_chats.find(b->did); it != member_chats.end()) {
            std::vector<Task> closes;
            for (const auto& id : it->second) {
                // The number outlives the row, so changed still works after the erase; sync then
                // takes out the old entry and classify finds no row to file. The window is told to
                // close even if no row was there.
                if (children.erase(id) > 0) changed(id);
                closes.push_back(Task::done(am::CloseChat{chat::ChatKind::chat(id)}));
            }
            task = Task::batch(std::move(closes));
        }
    } else if (const auto* m = std::get_if<bsky::message::NewChatMessage>(&result)) {
        // Only the sender's own row takes note; rows are keyed by id.
        if (auto it = children.find(m->message.user_id); it != children.end() && it->second.update(message)) {
            changed(it->first);
        }
    } else if (const auto* p = std::get_if<bsky::message::NewListMessage>(&result)) {
        if (auto it = children.find(p->message.user.id); it != children.end() && it->second.update(message)) {
            changed(it->first);
        }
    }
    return task;
}

// Returns false if there is no such row, and List::update then records no selection. The mark is
// part of Row::look but not of the sort key, so the keys go stale without the row being refiled.
bool Group::select_row(const std::string& id, bool selected) {
    auto it = children.find(id);
    if (it == children.end()) return false;
    if (it->second.selected() != selected) order_.stale = true;
    it->second.set_selected(selected);
    return true;
}

bool Group::shows(const Row& row, const Datetime& now) const {
    const auto* buddy = std::get_if<row::Buddy>(&row);
    if (offline) return buddy && !buddy->online(now);
    return !buddy || buddy->online(now);
}

// Files row n in shown and online as of now. The caller must have taken out the old entries of n,
// or the row could stand in shown under two keys.
void Group::classify(std::uint32_t n, const Datetime& now) const {
    auto& o = order_;
    if (o.key_of.size() <= n) {
        o.key_of.resize(n + 1);
        o.online_at.resize(n + 1);
    }
    const auto it = children.find(ids_[n - 1]);
    if (it == children.end()) return;
    const Row& row = it->second;
    // Online buddies are tracked even where shows turns them down, because the offline group has
    // to notice when their time runs out.
    if (const auto* b = std::get_if<row::Buddy>(&row); b && b->online(now)) {
        o.online.emplace(*b->last_active, n);
        o.online_at[n] = b->last_active;
    }
    if (shows(row, now)) {
        // Copied into shown before it is moved into key_of: both must hold the same text for sync
        // to find the entry again.
        auto key = row.sort_key(now);
        o.shown.emplace(key, n);
        o.key_of[n] = std::move(key);
    }
}

void Group::sync(const Datetime& now) const {
    auto& o = order_;
    // The clock going back may bring rows back online: everything again.
    if (o.everything || !o.at || now < *o.at) {
        o.shown.clear();
        o.online.clear();
        o.key_of.assign(ids_.size() + 1, std::nullopt);
        o.online_at.assign(ids_.size() + 1, std::nullopt);
        for (std::uint32_t n = 1; n <= ids_.size(); ++n) classify(n, now);
        o.everything = false;
        o.stale = true;
    } else {
        const auto again = [&](std::uint32_t n) {
            std::optional<std::string> before;
            if (n < o.key_of.size()) {
                before = std::move(o.key_of[n]);
                if (before) o.shown.erase({*before, n});
                // Moving out of an optional leaves it holding a value, so this reset is what marks
                // the row as not shown if classify adds no new key.
                o.key_of[n].reset();
                if (o.online_at[n]) o.online.erase({*o.online_at[n], n});
                o.online_at[n].reset();
            }
            classify(n, now);
            // classify has grown key_of to hold n by now. An online buddy who writes again gets a
            // later time in online but the same name key, so the finished chunks stay in use.
            if (before != o.key_of[n]) o.stale = true;
        };
        for (const std::uint32_t n : o.changed) again(n);
        // Buddies whose last activity has grown too old, oldest first.
        while (!o.online.empty() && !is_online(o.online.begin()->first, now)) again(o.online.begin()->second);
    }
    o.changed.clear();
    o.at = now;
}

// The pointers lead into children and go bad when their row is erased. Looking up a number left in
// shown after its row went would throw, which is why update reports each erase.
std::vector<const Row*> Group::shown(const Datetime& now) const {
    sync(now);
    std::vector<const Row*> out;
    out.reserve(order_.shown.size());
    const auto add = [&](const auto& entry) { out.push_back(&children.at(ids_[entry.second - 1])); };
    if (name == "Buddies") {
        std::ranges::for_each(order_.shown, add);
    } else {
        // Read from the back, time keys give the newest row first; the name keys of "Buddies" run
        // forward, with "0-" before "1-".
        std::for_each(order_.shown.rbegin(), order_.shown.rend(), add);
    }
    return out;
}

void Group::lines(const Datetime& now, std::uint32_t number, std::vector<ui::lazy::Keys::Chunk>& out) const {
    sync(now);
    auto& o = order_;
    const std::uint64_t base = std::uint64_t{number} << 32;
    if (o.number != number) {
        o.number = number;
        o.header.reset();
        o.stale = true;
    }
    // The header's look: its counts, its mark and its chevron.
    const std::uint64_t header_look = (std::uint64_t{o.shown.size()} << 33) |
                                      ((std::uint64_t{children.size()} & 0x7FFFFFFF) << 2) | (expanded ? 2u : 0u) |
                                      (selected ? 1u : 0u);
    // With 3 of 5 rows shown, expanded and not selected, the look is (3 << 33) | (5 << 2) | 2 =
    // 25769803798. A changed count, mark or chevron gives a new number and so a new header key.
    if (!o.header || o.header->front().revision != header_look) {
        o.header = std::make_shared<const std::vector<ui::lazy::RowKey>>(1, ui::lazy::RowKey{base, header_look});
    }
    out.push_back(o.header);
    // A closed group leaves stale as it is, so changes made meanwhile are picked up when it is
    // next opened.
    if (!expanded) return;
    if (o.stale) {
        o.rows.clear();
        std::vector<ui::lazy::RowKey> keys;
        const auto add = [&](const auto& entry) {
            const Row& row = children.at(ids_[entry.second - 1]);
            keys.push_back({base | entry.second, row.look()});
            // 600 rows give chunks of 256, 256 and 88 keys, the last pushed after the loop. The
            // clear puts the moved-from vector back in a known state.
            if (keys.size() == chunk_lines) {
                o.rows.push_back(std::make_shared<const std::vector<ui::lazy::RowKey>>(std::move(keys)));
                keys.clear();
            }
        };
        if (name == "Buddies") {
            std::ranges::for_each(o.shown, add);
        } else {
            std::for_each(o.shown.rbegin(), o.shown.rend(), add);
        }
        if (!keys.empty()) o.rows.push_back(std::make_shared<const std::vector<ui::lazy::RowKey>>(std::move(keys)));
        o.stale = false;
    }
    out.insert(out.end(), o.rows.begin(), o.rows.end());
}

Element Group::line(std::uint32_t line, const Datetime& now) const {
    if (line == 0) return header(now);
    // Numbers outlive their rows, so a key still held for an erased row falls through to an empty
    // space of no size.
    if (line <= ids_.size()) {
        if (auto it = children.find(ids_[line - 1]); it != children.end()) return it->second.view(now);
    }
    return ui::Space<AppMessage>(ui::Length::fixed(0), ui::Length::fixed(0));
}

// The text reads like "Buddies (3/5)", shown rows before all rows held, so sync has to run first
// for the count to be current.
Element Group::header(const Datetime& now) const {
    sync(now);
    Element chevron =
        ui::mouse_area<AppMessage>(
            ui::container<AppMessage>(
                ui::container<AppMessage>(quev_win9x::Chevron<AppMessage>(ui::Length::fixed(7), ui::Length::fixed(7),
                                                                          expanded ? quev_win9x::ArrowDirection::Down
                                                                                   : quev_win9x::ArrowDirection::Right))
                    .padding({5, 0, 0, 0})
                    .height(ui::Length::fill())
                    .align_y(ui::Alignment::Center))
                .padding({0, 3, 0, 2})
                .width(ui::Length::shrink())
                .height(ui::Length::fill()))
            .on_press(on_toggle);
    auto text = look::label(fmt::format("{} ({}/{})", name, order_.shown.size(), children.size()), look::bold_font());
    Element title = ui::container<AppMessage>(
        ui::mouse_area<AppMessage>(select(selected, ui::container<AppMessage>(std::move(text)).padding({2, 2, 3, 1})))
            .on_press(on_select)
            .on_double_click(on_open));
    return ui::Row<AppMessage>().push(std::move(chevron)).push(std::move(title));
}

}  // namespace quev_core::buddy_list
