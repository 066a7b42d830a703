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

#include <map>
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
    // filed keeps its row.
    void insert(ChatRow row);
    // Rebuilds the display list from scratch.
    void update_rows();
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

    const std::vector<DisplayEntry>& display_rows() const { return display_rows_; }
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
    // What the column shows, one key per line: the row's number and quoting
    // level, and what of the row changes its look.
    const std::vector<ui::lazy::RowKey>& lines() const { return lines_; }

private:
    // Rebuilds `lines_` from the display list; `restamp` redoes one row's keys.
    void refresh_lines();
    void restamp(RowId id);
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

    // The row itself, the post it answers and the root, as far as this log
    // holds them and they are not shown yet.
    std::vector<RowId> followed_rows(const ChatRow& row, const std::vector<bool>& seen) const;

    ChatKind kind_;
    std::string account_;
    SharedBuddiesCell buddies_;
    std::vector<DisplayEntry> display_rows_;
    std::optional<std::string> cursor_;
    std::optional<std::string> oldest_cursor_;  // also after the last page cleared `cursor_`
    std::optional<RowId> hovered_;
    std::optional<RowId> selected_;
    std::unordered_map<std::string, std::string> member_names_;
    std::unordered_map<RowId, ChatRow> rows_;
    std::unordered_map<std::string, RowId> row_ids_;
    std::unordered_map<std::string, std::vector<RowId>> by_user_;
    std::map<quev_client::Datetime, std::set<RowId>> by_time_;
    std::vector<ui::lazy::RowKey> lines_;
    mutable Handle handle_;
    Offset offset_;
    std::uint32_t next_id_ = 1;
    bool scrolled_ = false;
};

}  // namespace quev_core::chat
