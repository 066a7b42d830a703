/*
 * Holds the rows of one chat and keeps them as a display list of threads, oldest thread first, a
 * thread being placed by its newest shown row. insert files rows and queues them; they get lines
 * once update_rows works out the threads they touch, or rebuild_rows does the whole list. Threads
 * sit in sorted blocks, and make_lines redoes the lines of blocks marked dirty and gives them a
 * new revision. thread_of_ maps a row's number to the first row of its thread, with 0 for none, so
 * touch can find the block to mark.
 */
#include <quev_core/chat/helpers.hpp>
#include <quev_core/chat/log.hpp>

#include <algorithm>
#include <utility>

namespace quev_core::chat {

namespace {
// Threads a block holds: it is split in two when it grows past twice this.
constexpr std::size_t block_threads = 128;

// More rows filed at once than this, and than a quarter of the log: the
// display list is rebuilt whole rather than thread by thread.
constexpr std::size_t placed_one_by_one = 64;
}  // namespace

Log::Log(ChatKind kind, std::string account, SharedBuddiesCell buddies)
    : kind_(std::move(kind)), account_(std::move(account)), buddies_(std::move(buddies)) {
    if (buddies_) buddies_revision_ = buddies_->revision;
}

RowId Log::next_row_id(const std::string& id) {
    const auto [it, added] = row_ids_.try_emplace(id, RowId{next_id_});
    if (added) ++next_id_;
    return it->second;
}

std::optional<RowId> Log::find(const std::string& id) const {
    const auto it = row_ids_.find(id);
    if (it == row_ids_.end()) return std::nullopt;
    return it->second;
}

void Log::fill_member_names(std::span<const quev_client::bluesky::User> members) {
    for (const auto& member : members) {
        // try_emplace keeps the name first noted for a member, so a later, different one does not
        // replace it.
        const auto& name = member_names_.try_emplace(member.id, user_name(member)).first->second;
        const auto authored = by_user_.find(member.id);
        if (authored == by_user_.end()) continue;
        for (const RowId id : authored->second) {
            auto* r = row(id);
            if (!r || r->author_name == name) continue;
            r->author_name = name;
            touch(id);
        }
    }
    make_lines();
}

const std::string* Log::member_name(const std::string& did) const {
    const auto it = member_names_.find(did);
    return it == member_names_.end() ? nullptr : &it->second;
}

// Files a row under its number, its author and the posts it answers. A number stays filed after
// remove_author, so a row taken out is not filed again.
void Log::insert(ChatRow row) {
    const RowId id = row.row_id;
    if (id.value < numbers_filed_.size() && numbers_filed_[id.value]) return;
    next_id_ = std::max(next_id_, id.value + 1);  // keeps the number-indexed tables in range
    numbers_filed_.resize(std::max<std::size_t>(numbers_filed_.size(), next_id_));
    numbers_filed_[id.value] = true;
    by_user_[row.user_id].push_back(id);
    if (row.parent) answers_[*row.parent].push_back(id);
    // Listed under the root too, so the reply can stand there while its parent is missing; the
    // comparison avoids listing it twice when both are the same post.
    if (row.root && row.root != row.parent) answers_[*row.root].push_back(id);
    unplaced_.push_back(id);
    rows_.try_emplace(id, std::move(row));
}

bool Log::refresh(const quev_client::bluesky::FeedMessage& post) {
    const auto number = find(post.id);
    ChatRow* r = number ? row(*number) : nullptr;
    if (!r) return false;
    r->stats = post.stats;
    if (r->liked != post.liked) r->liked = post.liked;
    return true;
}

bool Log::set_liked(const std::string& post_id, std::optional<std::string> like_id) {
    const auto number = find(post_id);
    ChatRow* r = number ? row(*number) : nullptr;
    if (!r) return false;
    // The count moves only when the like appears or goes: 3 likes become 4 on a first like, and
    // stay 4 if one like id replaces another.
    if (r->stats && r->liked.has_value() != like_id.has_value()) {
        if (like_id) {
            ++r->stats->likes;
        } else if (r->stats->likes > 0) {
            --r->stats->likes;
        }
    }
    r->liked = std::move(like_id);
    return true;
}

bool Log::shown_author(const ChatRow& r) const {
    return r.user_id == r.account || (buddies_ && buddies_->buddies.contains(r.user_id));
}

// The one row a reply stands under: its parent if held, else its root, else none.
const ChatRow* Log::attached_to(const ChatRow& r) const {
    const auto held = [&](const std::optional<std::string>& text) -> const ChatRow* {
        if (!text) return nullptr;
        const auto number = find(*text);
        return number ? row(*number) : nullptr;
    };
    if (const ChatRow* parent = held(r.parent)) return parent;
    return held(r.root);
}

std::optional<RowId> Log::first_of(RowId id) const {
    const ChatRow* r = row(id);
    // Replies that answer each other in a loop reach no first row.
    for (std::size_t step = 0; r && step <= rows_.size(); ++step) {
        if (!r->is_reply()) return r->row_id;
        r = attached_to(*r);
    }
    return std::nullopt;
}

Log::Thread Log::work_out(RowId first) const {
    // at() needs the first row to be held; update_rows rebuilds when stale_ is set, so it does not
    // get here with a removed one.
    const ChatRow& top = rows_.at(first);
    Thread thread{{top.time, first}, {}};
    // The rows depth first, each followed by its replies, oldest first. A
    // reply shows only when its author and those of every post above it may.
    std::vector<std::pair<RowId, std::uint32_t>> walked;  // row, depth
    std::vector<std::pair<const ChatRow*, std::uint32_t>> pending{{&top, 0}};
    std::vector<const ChatRow*> replies;
    std::uint32_t deepest = 0;
    // With an author who may not be shown, the thread is the first row alone.
    const bool threaded = shown_author(top);
    while (!pending.empty()) {
        const auto [r, depth] = pending.back();
        pending.pop_back();
        walked.emplace_back(r->row_id, depth);
        deepest = std::max(deepest, depth);
        // The newest row shown sets the thread's place, so a fresh reply moves the whole thread
        // down.
        if (const Order at{r->time, r->row_id}; Newer{}(at, thread.order)) thread.order = at;
        if (!threaded) continue;
        const auto answering = answers_.find(r->id);
        if (answering == answers_.end()) continue;
        replies.clear();
        for (const RowId other : answering->second) {
            // answers_ lists a reply under both parent and root; attached_to picks one of them, so
            // it is not walked twice.
            const ChatRow* reply = row(other);
            if (reply && reply != r && shown_author(*reply) && attached_to(*reply) == r) replies.push_back(reply);
        }
        // Newest first, because pending is a stack: of replies at times 10 and 20, 20 is pushed
        // first and 10 is taken out first.
        std::ranges::sort(replies, [](const ChatRow* a, const ChatRow* b) {
            return Newer{}({a->time, a->row_id}, {b->time, b->row_id});
        });
        for (const ChatRow* reply : replies) pending.emplace_back(reply, depth + 1);
    }
    thread.lines.reserve(walked.size());
    // Counts up from the deepest row: in a thread of depths 0, 1 and 2 the first row gets 2 and
    // the deepest 0.
    for (const auto& [id, depth] : walked) thread.lines.push_back({id, deepest - depth});
    return thread;
}

void Log::rebuild_rows() {
    threads_.clear();
    thread_of_.assign(next_id_, RowId{});
    std::vector<std::pair<Order, RowId>> placed;
    for (const auto& [id, r] : rows_) {
        if (r.is_reply()) continue;
        Thread thread = work_out(id);
        for (const Line& line : thread.lines) thread_of_[line.row.value] = id;
        placed.emplace_back(thread.order, id);
        threads_.emplace(id, std::move(thread));
    }
    std::ranges::sort(placed, [](const auto& a, const auto& b) { return Newer{}(b.first, a.first); });
    blocks_.clear();
    // 300 threads make blocks of 128, 128 and 44.
    for (std::size_t from = 0; from < placed.size(); from += block_threads) {
        auto& block = blocks_.emplace_back();
        for (std::size_t i = from; i < std::min(placed.size(), from + block_threads); ++i) {
            block.at.push_back(placed[i].first);
            block.first.push_back(placed[i].second);
        }
        block.dirty = true;
    }
    unplaced_.clear();
    stale_ = false;
    if (buddies_) buddies_revision_ = buddies_->revision;
    make_lines();
}

void Log::update_rows() {
    // With 100 rows queued, a log of 300 is rebuilt (400 > 300) and one of 1000 is not. rows_
    // already counts the queued rows.
    if (stale_ || (buddies_ && buddies_->revision != buddies_revision_) ||
        (unplaced_.size() > placed_one_by_one && unplaced_.size() * 4 > rows_.size())) {
        rebuild_rows();
        return;
    }
    // Rows filed since the last update may have numbers past the table's end, and it is read by
    // number below.
    thread_of_.resize(next_id_);
    // The threads a new row joins, and those that held rows which now stand
    // under it (they stood under their root while their parent was missing).
    std::vector<RowId> redo;
    for (const RowId id : std::exchange(unplaced_, {})) {
        const ChatRow* r = row(id);
        if (!r) continue;
        // A reply whose chain breaks off gets no thread yet; it is picked up through answers_ when
        // the missing row is filed.
        if (const auto first = first_of(id)) redo.push_back(*first);
        const auto answering = answers_.find(r->id);
        if (answering == answers_.end()) continue;
        for (const RowId other : answering->second) {
            if (const RowId held = thread_of_[other.value]; held.value != 0) redo.push_back(held);
        }
    }
    std::ranges::sort(redo);
    redo.erase(std::ranges::unique(redo).begin(), redo.end());
    // All out before any goes back: unplace finds a thread's slot by its old order, which place
    // overwrites.
    for (const RowId first : redo) unplace(first);
    for (const RowId first : redo) place(first, work_out(first));
    make_lines();
}

void Log::unplace(RowId first) {
    const auto it = threads_.find(first);
    if (it == threads_.end()) return;
    for (const Line& line : it->second.lines) {
        if (thread_of_[line.row.value] == first) thread_of_[line.row.value] = RowId{};
    }
    const auto [b, i] = locate(it->second.order);
    // locate gives a slot even for an order that is not there, so the match is checked before
    // erasing.
    if (b < blocks_.size() && i < blocks_[b].at.size() && blocks_[b].at[i] == it->second.order) {
        auto& block = blocks_[b];
        block.at.erase(block.at.begin() + static_cast<std::ptrdiff_t>(i));
        block.first.erase(block.first.begin() + static_cast<std::ptrdiff_t>(i));
        block.dirty = true;
        // No block may stay empty: locate reads the last entry of the blocks it searches.
        if (block.at.empty()) blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
    }
    threads_.erase(it);
}

void Log::place(RowId first, Thread thread) {
    for (const Line& line : thread.lines) thread_of_[line.row.value] = first;
    if (blocks_.empty()) {
        auto& block = blocks_.emplace_back();
        block.at.push_back(thread.order);
        block.first.push_back(first);
        block.dirty = true;
        threads_.insert_or_assign(first, std::move(thread));
        return;
    }
    const auto [b, i] = locate(thread.order);
    auto& block = blocks_[b];
    block.at.insert(block.at.begin() + static_cast<std::ptrdiff_t>(i), thread.order);
    block.first.insert(block.first.begin() + static_cast<std::ptrdiff_t>(i), first);
    block.dirty = true;
    threads_.insert_or_assign(first, std::move(thread));
    // A block of 257 is split into 128 and 129.
    if (block.at.size() <= 2 * block_threads) return;
    Block second;
    second.at.assign(block.at.begin() + block_threads, block.at.end());
    second.first.assign(block.first.begin() + block_threads, block.first.end());
    second.dirty = true;
    block.at.resize(block_threads);
    block.first.resize(block_threads);
    // May move the blocks, so the reference block is not used after this.
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(second));
}

std::pair<std::size_t, std::size_t> Log::locate(const Order& at) const {
    if (blocks_.empty()) return {0, 0};
    // The first thread that does not stand above `at`: `at` itself, or where it goes.
    const auto above = [&](const Order& o) { return Newer{}(at, o); };
    // Blocks are searched by their last entry: with blocks ending at 10 and 20, an order of 15
    // falls in the second. One newer than them all goes to the end of the last block.
    const auto block = std::ranges::partition_point(blocks_, [&](const Block& b) { return above(b.at.back()); });
    if (block == blocks_.end()) return {blocks_.size() - 1, blocks_.back().at.size()};
    const auto in = std::ranges::partition_point(block->at, above);
    return {static_cast<std::size_t>(block - blocks_.begin()), static_cast<std::size_t>(in - block->at.begin())};
}

void Log::make_lines() {
    for (auto& block : blocks_) {
        if (!block.dirty) continue;
        block.shown.lines.clear();
        for (const RowId first : block.first) {
            const auto& lines = threads_.at(first).lines;
            block.shown.lines.insert(block.shown.lines.end(), lines.begin(), lines.end());
        }
        // Clean blocks are skipped and keep their revision, so a new number marks a block whose
        // content may have changed.
        block.shown.revision = next_revision_++;
        block.dirty = false;
    }
}

void Log::touch(RowId id) {
    if (const auto b = block_of(id)) blocks_[*b].dirty = true;
}

std::optional<std::size_t> Log::block_of(RowId id) const {
    // A row filed after the last update may lie past the table's end.
    if (id.value >= thread_of_.size() || thread_of_[id.value].value == 0) return std::nullopt;
    const auto thread = threads_.find(thread_of_[id.value]);
    if (thread == threads_.end()) return std::nullopt;
    const auto [b, i] = locate(thread->second.order);
    if (b >= blocks_.size() || i >= blocks_[b].at.size() || blocks_[b].at[i] != thread->second.order) {
        return std::nullopt;
    }
    return b;
}

std::vector<Line> Log::display_lines() const {
    std::vector<Line> out;
    for (const auto& block : blocks_) {
        for (const Line& line : block.shown.lines) {
            // After remove_author, lines of removed rows stay in their threads until the rebuild,
            // so they are left out here.
            if (rows_.contains(line.row)) out.push_back(line);
        }
    }
    return out;
}

void Log::maybe_update_cursor(const std::optional<std::string>& cursor) {
    if (!cursor) {
        cursor_.reset();
        return;
    }
    // Compared with the oldest cursor seen, not only the stored one: once the
    // last page has cleared it, the newest page's cursor (every refresh
    // brings it) leads to nothing older than what the log holds.
    if (!oldest_cursor_ || *cursor < *oldest_cursor_) {
        // The comparison is by text, so cursors must sort by age: with "m" the oldest seen, "k" is
        // taken and "p" is not.
        cursor_ = cursor;
        oldest_cursor_ = cursor;
    }
}

void Log::remove_author(const std::string& did) {
    const auto authored = by_user_.find(did);
    if (authored == by_user_.end()) return;
    for (const RowId id : authored->second) {
        // Works after the erase because touch goes by thread_of_ and threads_, not rows_.
        if (rows_.erase(id) > 0) touch(id);
    }
    // The threads stay as they are, without the removed rows' lines, until
    // the list is rebuilt.
    stale_ = true;
    make_lines();
}

bool Log::has_author(const std::string& did) const {
    const auto authored = by_user_.find(did);
    // by_user_ still lists removed rows, so its numbers are checked against rows_.
    return authored != by_user_.end() &&
           std::ranges::any_of(authored->second, [&](RowId id) { return rows_.contains(id); });
}

ChatRow* Log::row(RowId id) {
    const auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : &it->second;
}

const ChatRow* Log::row(RowId id) const {
    const auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : &it->second;
}

const ChatRow* Log::row(const std::string& id) const {
    const auto number = find(id);
    return number ? row(*number) : nullptr;
}

}  // namespace quev_core::chat
