#pragma once
// One line of the Buddy List: a followed account, a conversation, or a feed
// or list; and the group that holds such lines under a collapsible header.

#include <quev_core/message.hpp>

#include <quev_client/datetime.hpp>

#include <ui/task.hpp>
#include <ui/theme.hpp>
#include <ui/widget.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace quev_core::buddy_list {

using quev_client::Datetime;
using Task = ui::Task<quev_core::Message>;
using Element = ui::Element<quev_core::Message>;

// The current time; the wall clock in the program, a fixed instant in tests.
using Now = std::function<Datetime()>;

// Activity seen this recently, in whole seconds, keeps an account online.
inline constexpr std::int64_t online_seconds = 900;

// Online: some activity seen less than 900 whole seconds before `now`
// (activity dated in the future counts); never seen active is offline.
bool is_online(const std::optional<Datetime>& last_active, const Datetime& now);

// RFC 3339 text as the sort keys use it: UTC written "+00:00".
std::string rfc3339(const Datetime& t);

namespace row {

struct Buddy {
    std::string id;  // the account's DID
    std::string handle;
    std::string group;  // the group holding this row
    std::optional<std::string> display_name;
    std::optional<Datetime> last_active;
    bool mutual = false;
    bool selected = false;

    bool online(const Datetime& now) const { return is_online(last_active, now); }
    // The name shown: the display name unless absent or empty, else the handle.
    const std::string& label() const;
};

struct Chat {
    std::string id;  // the conversation id
    std::string title;
    quev_core::Message on_select;
    quev_core::Message on_open;
    Datetime time;  // when the row was made: the conversation's time then
    std::uint64_t unread = 0;
    bool selected = false;
};

// A feed or a list.
struct Feed {
    std::string id;
    std::string title;
    quev_core::Message on_select;
    quev_core::Message on_open;
    Datetime time;
    bool selected = false;
};

}  // namespace row

struct Row : std::variant<row::Buddy, row::Chat, row::Feed> {
    using variant::variant;

    const std::string& id() const;
    bool selected() const;
    void set_selected(bool selected);

    // Applies a client result to the row: a buddy takes the time of its
    // account's newest message or post. No task comes of it.
    void update(const quev_core::Message& message);

    // Online buddies by "0-" (mutual) or "1-" and the lowered name without
    // white space; offline buddies by last activity; conversations, feeds
    // and lists by time. Compared as bytes.
    std::string sort_key(const Datetime& now) const;

    Element view(const Datetime& now) const;
};

struct Group {
    std::string account;
    std::string name;
    quev_core::Message on_select;  // the header was pressed
    quev_core::Message on_open;    // the header was double-clicked
    quev_core::Message on_toggle;  // the chevron was pressed
    std::unordered_map<std::string, Row> children;
    // Every member of every conversation row, the user included, with the
    // conversations it belongs to.
    std::unordered_map<std::string, std::unordered_set<std::string>> member_chats;
    std::unordered_map<std::string, Datetime> row_times;
    // Row ids in time order; may name rows removed since (readers skip them).
    std::map<Datetime, std::set<std::string>> by_time;
    bool selected = false;
    bool offline = false;  // shows the accounts that are not online
    bool expanded = true;

    // Applies a client result: new rows, refiled times, rows of conversations
    // with a blocked account removed (their windows asked to close).
    Task update(const quev_core::Message& message);

    // Whether the view shows `row` in this group.
    bool shows(const Row& row, const Datetime& now) const;

    // The rows in time order, skipping ids without a row.
    template <class F>
    void for_each_child(F&& f) const {
        for (const auto& [time, ids] : by_time) {
            for (const auto& id : ids) {
                if (auto it = children.find(id); it != children.end()) f(it->second);
            }
        }
    }

    // The header with its counts and, when expanded, the rows it shows in
    // sort order: ascending in "Buddies", descending elsewhere.
    Element view(const Datetime& now) const;

private:
    void refile(const std::string& id, const Datetime& time);
};

// The group a buddy list makes for buddies of a list named `name`.
Group new_group(const std::string& account, const std::string& name);

// The dotted selection mark on yellow around `content` when `selected`.
Element select(bool selected, Element content);

}  // namespace quev_core::buddy_list
