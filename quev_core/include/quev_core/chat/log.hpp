#pragma once
// The model of one chat window's log: rows filed by number, time, author and
// id; the display list that threads replies under the posts they answer; the
// cursor of the oldest page seen; and whether the view follows new rows.

#include <quev_core/chat/kind.hpp>
#include <quev_core/chat/row.hpp>
#include <quev_core/chat/row_id.hpp>
#include <quev_core/shared_buddies.hpp>
#include <quev_core/windows/window.hpp>

#include <quev_client/bluesky/buddy.hpp>
#include <quev_client/datetime.hpp>

#include <ui/widgets/lazy_column.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace quev_core::chat {

// One entry of the display list: a row, then the post it answers, then the
// thread's root. Empty entries show nothing.
using DisplayEntry = std::vector<RowId>;

struct Offset {
    float x = 0;
    float y = 0;
};

class Log {
public:
    Log(ChatKind kind, std::string account, SharedBuddiesCell buddies);

    const ChatKind& kind() const { return kind_; }
    const std::string& account() const { return account_; }

    // The number of `id`, given out now if the id is new.
    RowId next_row_id(const std::string& id);
    // The number of `id`, if it was ever seen (also after its row was removed).
    std::optional<RowId> find(const std::string& id) const;

    // Stores the name of each member not named yet and gives it to their rows.
    // A stored name is never replaced.
    void fill_member_names(std::span<const quev_client::bluesky::User> members);
    const std::string* member_name(const std::string& did) const;

    // Files a row whose `row_id` and `account` are set. A number already
    // filed (also one whose row was removed since) keeps its row.
    void insert(ChatRow row);
    // Brings the display list up to date with the rows filed since it was
    // last: only the entries a new row touches are worked out again (its
    // own, and those of the rows it answers or that answer it). The list is
    // the one `rebuild_rows` makes; it is rebuilt whole after `remove_author`,
    // when the shared buddies changed, or when many rows were filed at once.
    void update_rows();
    // Rebuilds the display list from scratch.
    void rebuild_rows();
    // Keeps the cursor of the oldest page: an absent cursor (the last page)
    // clears it; a present one is taken when it sorts before every cursor
    // seen so far (or is the first).
    void maybe_update_cursor(const std::optional<std::string>& cursor);
    // The snap to the bottom, when the view was there or was never scrolled.
    Task maybe_scroll(float y) const;

    // Removes every row of `did`; their ids stay known, so they are not filed
    // again. The display list is left as it is.
    void remove_author(const std::string& did);

    // Selection and hover: at most one row each.
    void select(std::optional<RowId> row);
    void hover(RowId row);
    void unhover(RowId row);

    ChatRow* row(RowId id);
    const ChatRow* row(RowId id) const;
    std::optional<RowId> selected() const { return selected_; }
    std::optional<RowId> hovered() const { return hovered_; }
    // The selected row, when it still exists.
    const ChatRow* selected_row() const { return selected_ ? row(*selected_) : nullptr; }
    std::size_t row_count() const { return rows_.size(); }

    // The display list, newest entry first: one entry per row filed before
    // the list was last brought up to date.
    std::vector<DisplayEntry> display_rows() const;
    const std::optional<std::string>& cursor() const { return cursor_; }

    Offset offset() const { return offset_; }
    bool scrolled() const { return scrolled_; }
    // The scrollable reported a new position: the user has scrolled.
    void scrolled_to(Offset offset) {
        offset_ = offset;
        scrolled_ = true;
    }

    // The log's column: "Load more." while older pages exist, then the
    // threads, oldest at the top. Only the rows in view are built.
    Element view() const;
    // The threads' lines, one key per line, oldest at the top: the row's
    // number and quoting level, and what of the row changes its look. Below
    // the lines of `above`, if any.
    ui::lazy::Keys lines(ui::lazy::Keys::Chunk above = nullptr) const;

private:
    // Where an entry stands: entries are worked out newest first, rows filed
    // at the same time by number; the list shows them the other way round.
    struct Order {
        quev_client::Datetime time;
        RowId id;
        bool operator==(const Order&) const = default;
    };
    // Whether the entry at `a` is worked out before the one at `b`.
    struct Ahead {
        bool operator()(const Order& a, const Order& b) const {
            return a.time != b.time ? a.time > b.time : a.id < b.id;
        }
    };
    // One row's entry: the rows it shows (see `DisplayEntry`).
    struct Slot {
        Order order;
        std::array<RowId, 3> rows{};
        std::uint8_t count = 0;
        std::span<const RowId> entry() const { return {rows.data(), count}; }
    };
    // A run of entries as the list shows them, and their lines (null while
    // they need making again).
    struct Block {
        std::vector<Slot> entries;
        ui::lazy::Keys::Chunk lines;
    };
    // The entries that show a row number: those that mark it shown (it
    // stands alone, or before the last place) and those that quote it (it
    // stands last). Once the list is settled at most one marks it shown.
    struct Marks {
        std::vector<Order> shown;
        std::vector<Order> quoted;
    };

    // The entry of the row at `at`, given which numbers entries worked out
    // before it have marked shown or quoted.
    template <class Shown, class Quoted>
    Slot entry_of(const Order& at, const Shown& shown, const Quoted& quoted) const;
    // The entry at `at` as the marks stand now.
    Slot work_out(const Order& at) const;
    // Adds the marks of `slot`'s entry, or takes them away.
    void mark(const Slot& slot, bool add);
    // Works out again the entries in `queue`, in order, and those a changed
    // one touches.
    void settle(std::set<Order, Ahead> queue);
    // The block and place of the entry at `at`, or where it would go.
    std::pair<std::size_t, std::size_t> locate(const Order& at) const;
    // Adds an empty entry for a new row.
    void place(const Order& at);
    // Makes the lines of blocks that need them; `restamp` has one row's
    // lines made again.
    void make_lines();
    void restamp(RowId id);
    ui::lazy::Keys::Chunk lines_of(const Block& block) const;
    // The line of a key, as the view builds it; nothing for a row since removed.
    Element line(const ui::lazy::RowKey& key) const;

    // Lets a view's column reach the log while it exists: a copy or a moved-to
    // log starts without the handle its views were given.
    struct Handle {
        std::shared_ptr<const Log*> log;
        Handle() = default;
        Handle(const Handle&) {}
        Handle& operator=(const Handle&) {
            log.reset();
            return *this;
        }
    };

    ChatKind kind_;
    std::string account_;
    SharedBuddiesCell buddies_;
    std::vector<Block> blocks_;  // the display list, oldest entry first
    std::optional<std::string> cursor_;
    std::optional<std::string> oldest_cursor_;  // also after the last page cleared `cursor_`
    std::optional<RowId> hovered_;
    std::optional<RowId> selected_;
    std::unordered_map<std::string, std::string> member_names_;
    std::unordered_map<RowId, ChatRow> rows_;
    std::unordered_map<std::string, RowId> row_ids_;
    std::unordered_map<std::string, std::vector<RowId>> by_user_;
    std::set<Order, Ahead> filed_;                                 // every row filed, removed ones too
    std::vector<bool> numbers_filed_;                              // by number
    std::vector<Marks> marks_;                                     // by number
    std::unordered_map<std::string, std::vector<RowId>> answers_;  // rows by the id of their parent or root
    std::vector<RowId> unplaced_;                                  // filed since the list was brought up to date
    std::uint64_t buddies_revision_ = 0;                           // the shared buddies the list was made with
    bool stale_ = false;                                           // rows were removed since
    mutable Handle handle_;
    Offset offset_;
    std::uint32_t next_id_ = 1;
    bool scrolled_ = false;
};

}  // namespace quev_core::chat
