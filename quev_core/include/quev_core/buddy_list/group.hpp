#pragma once
// A group of the Buddy List: its rows under a collapsible header, and the
// order in which the view lists those it shows.

#include <quev_core/buddy_list/row.hpp>

#include <ui/widgets/lazy_column.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quev_core::buddy_list {

class Group {
public:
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

    // Sets or clears the selection mark of the row `id`; false when there is
    // no such row.
    bool select_row(const std::string& id, bool selected);

    // Whether the view shows `row` in this group.
    bool shows(const Row& row, const Datetime& now) const;

    // The rows shown at `now`, in the order the view lists them: by sort
    // key, ascending in "Buddies", descending elsewhere.
    std::vector<const Row*> shown(const Datetime& now) const;

    // The keys of the group's lines at `now`: the header, then, when
    // expanded, the rows shown. Each line's key has `number` in its upper
    // half; chunks that did not change are the ones given before.
    void lines(const Datetime& now, std::uint32_t number, std::vector<ui::lazy::Keys::Chunk>& out) const;
    // The line of a key's lower half, as `lines` gave it: the header for 0.
    Element line(std::uint32_t line, const Datetime& now) const;

private:
    // The rows the view shows, kept in step with the rows and the clock so
    // that a frame need not sort: a cache of what `children` and the time
    // of the view make of them, brought up to date by `sync`.
    struct Order {
        std::optional<Datetime> at;  // the time it was brought to
        bool everything = true;      // every row to be classified again
        std::vector<std::uint32_t> changed;
        // The rows shown, by sort key; a key names a row by its number.
        std::set<std::pair<std::string, std::uint32_t>> shown;
        std::vector<std::optional<std::string>> key_of;  // by number: the key filed in `shown`
        // Buddies online at `at`, by last activity: the first is the first to go offline.
        std::set<std::pair<Datetime, std::uint32_t>> online;
        std::vector<std::optional<Datetime>> online_at;  // by number: the time filed in `online`
        // The lines made last, and whether the rows' need making again.
        std::uint32_t number = 0;
        ui::lazy::Keys::Chunk header;
        std::vector<ui::lazy::Keys::Chunk> rows;
        bool stale = true;
    };

    void refile(const std::string& id, const Datetime& time);
    // The number of a row id, given on first sight; 1 and up.
    std::uint32_t number_of(const std::string& id);
    // The row has changed: its place is looked at with the next view.
    void changed(const std::string& id);
    void sync(const Datetime& now) const;
    void classify(std::uint32_t n, const Datetime& now) const;
    Element header(const Datetime& now) const;

    std::unordered_map<std::string, std::uint32_t> numbers_;
    std::vector<std::string> ids_;  // by number - 1
    mutable Order order_;
};

// The group a buddy list makes for buddies of a list named `name`.
Group new_group(const std::string& account, const std::string& name);

}  // namespace quev_core::buddy_list
