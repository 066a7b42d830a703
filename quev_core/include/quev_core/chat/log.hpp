#pragma once
// The model of one chat window's log: rows filed by number, time, author and
// id; the display list that shows each thread once, every reply under the
// post it answers; and the cursor of the oldest page seen.

#include <quev_core/chat/kind.hpp>
#include <quev_core/chat/row.hpp>
#include <quev_core/chat/row_id.hpp>
#include <quev_core/shared_buddies.hpp>

#include <quev_client/bluesky/buddy.hpp>
#include <quev_client/bluesky/feed_message.hpp>
#include <quev_client/datetime.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace quev_core::chat {

// One drawn line of the log: a row, quoted `level` times (">" each). In a
// thread the newest replies are not quoted and every post above them is
// quoted once more per step up to the thread's first post, so a line answers
// the nearest line above it quoted once more.
struct Line {
    RowId row;
    std::uint32_t level = 0;
    bool operator==(const Line&) const = default;
};

// A run of threads as the log shows them, oldest at the top, and their lines.
// `revision` is new whenever the lines change or a row in them is renamed.
struct DisplayBlock {
    std::vector<Line> lines;
    std::uint64_t revision = 0;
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
    // Takes the counts and the like of a newer copy of a filed post. False
    // when the log holds no row for it.
    bool refresh(const quev_client::bluesky::FeedMessage& post);
    // The user's like of a post, as the service confirmed it: the like
    // count moves by one with it. False for a post the log does not hold.
    bool set_liked(const std::string& post_id, std::optional<std::string> like_id);

    // Brings the display list up to date with the rows filed since it was
    // last: only the threads a new row joins or changes are worked out again.
    // The list is the one `rebuild_rows` makes; it is rebuilt whole after
    // `remove_author`, when the shared buddies changed, or when many rows
    // were filed at once.
    void update_rows();
    // Rebuilds the display list from scratch.
    void rebuild_rows();
    // Keeps the cursor of the oldest page: an absent cursor (the last page)
    // clears it; a present one is taken when it sorts before every cursor
    // seen so far (or is the first).
    void maybe_update_cursor(const std::optional<std::string>& cursor);

    // Removes every row of `did`; their ids stay known, so they are not filed
    // again. The display list is left as it is: its lines of removed rows
    // show nothing until it is rebuilt.
    void remove_author(const std::string& did);
    // Whether `did` wrote a row the log holds.
    bool has_author(const std::string& did) const;

    ChatRow* row(RowId id);
    const ChatRow* row(RowId id) const;
    // The row of a message or post id, if the log holds it.
    const ChatRow* row(const std::string& id) const;
    std::size_t row_count() const { return rows_.size(); }

    // The display list in blocks, oldest thread first.
    std::size_t block_count() const { return blocks_.size(); }
    const DisplayBlock& block(std::size_t i) const { return blocks_[i].shown; }
    // The block whose lines show `id`, if one does.
    std::optional<std::size_t> block_of(RowId id) const;
    // Every line, oldest at the top.
    std::vector<Line> display_lines() const;
    const std::optional<std::string>& cursor() const { return cursor_; }

private:
    // Where a thread stands: at its newest row; rows of the same time in the
    // order they were filed.
    struct Order {
        quev_client::Datetime time;
        RowId id;
        bool operator==(const Order&) const = default;
    };
    // Whether `a` stands below (is newer than) `b`.
    struct Newer {
        bool operator()(const Order& a, const Order& b) const {
            return a.time != b.time ? a.time > b.time : a.id > b.id;
        }
    };
    // A thread: a post with neither parent nor root, and the replies shown
    // under it.
    struct Thread {
        Order order;
        std::vector<Line> lines;
    };
    // A run of threads by their first rows, oldest first, and their lines.
    struct Block {
        std::vector<Order> at;
        std::vector<RowId> first;
        DisplayBlock shown;
        bool dirty = false;
    };

    // Whether the row's author may be shown in a thread: followed, or the user.
    bool shown_author(const ChatRow& row) const;
    // The row a reply stands under: its parent when the log holds it, else
    // the thread's root when the log holds that.
    const ChatRow* attached_to(const ChatRow& row) const;
    // The first row of the thread `id` would stand in, if it reaches one.
    std::optional<RowId> first_of(RowId id) const;
    Thread work_out(RowId first) const;
    // Removes the thread of `first` from the list, or puts it in.
    void unplace(RowId first);
    void place(RowId first, Thread thread);
    std::pair<std::size_t, std::size_t> locate(const Order& at) const;
    void make_lines();
    void touch(RowId id);

    ChatKind kind_;
    std::string account_;
    SharedBuddiesCell buddies_;
    std::vector<Block> blocks_;  // the display list, oldest thread first
    std::optional<std::string> cursor_;
    std::optional<std::string> oldest_cursor_;  // also after the last page cleared `cursor_`
    std::unordered_map<std::string, std::string> member_names_;
    std::unordered_map<RowId, ChatRow> rows_;
    std::unordered_map<std::string, RowId> row_ids_;
    std::unordered_map<std::string, std::vector<RowId>> by_user_;
    std::unordered_map<std::string, std::vector<RowId>> answers_;  // rows by the id of their parent or root
    std::unordered_map<RowId, Thread> threads_;                    // by their first rows
    std::vector<RowId> thread_of_;                                 // by number: the first row of its thread
    std::vector<bool> numbers_filed_;                              // by number
    std::vector<RowId> unplaced_;                                  // filed since the list was brought up to date
    std::uint64_t buddies_revision_ = 0;                           // the shared buddies the list was made with
    std::uint64_t next_revision_ = 1;
    bool stale_ = false;  // rows were removed since
    std::uint32_t next_id_ = 1;
};

}  // namespace quev_core::chat
