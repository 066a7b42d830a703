#include <quev_core/chat/helpers.hpp>
#include <quev_core/chat/log.hpp>

#include <algorithm>
#include <functional>

namespace quev_core::chat {

namespace {
constexpr unsigned level_bits = 8;

// Entries a block holds: it is split in two when it grows past twice this.
constexpr std::size_t block_entries = 128;

// More rows filed at once than this, and than a quarter of the log: the
// display list is rebuilt whole rather than entry by entry.
constexpr std::size_t placed_one_by_one = 64;

std::uint64_t stamp(const ChatRow& row) {
    const std::string_view name = row.author_name ? std::string_view(*row.author_name) : std::string_view();
    return static_cast<std::uint64_t>(row.hovered) | static_cast<std::uint64_t>(row.selected) << 1 |
           std::hash<std::string_view>{}(name) << 2;
}

// Whether the row at place `i` of an entry of `count` rows marks it shown
// (a row alone, or before the last place) or quotes it (the last place).
bool marks_shown(std::size_t i, std::size_t count) { return count == 1 || i + 1 < count; }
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
        const auto& name = member_names_.try_emplace(member.id, user_name(member)).first->second;
        const auto authored = by_user_.find(member.id);
        if (authored == by_user_.end()) continue;
        for (const RowId id : authored->second) {
            auto* r = row(id);
            if (!r || r->author_name == name) continue;
            r->author_name = name;
            restamp(id);
        }
    }
    make_lines();
}

const std::string* Log::member_name(const std::string& did) const {
    const auto it = member_names_.find(did);
    return it == member_names_.end() ? nullptr : &it->second;
}

void Log::insert(ChatRow row) {
    const RowId id = row.row_id;
    if (id.value < numbers_filed_.size() && numbers_filed_[id.value]) return;
    next_id_ = std::max(next_id_, id.value + 1);  // keeps the number-indexed tables in range
    numbers_filed_.resize(std::max<std::size_t>(numbers_filed_.size(), next_id_));
    numbers_filed_[id.value] = true;
    filed_.insert({row.time, id});
    by_user_[row.user_id].push_back(id);
    if (row.parent) answers_[*row.parent].push_back(id);
    if (row.root && row.root != row.parent) answers_[*row.root].push_back(id);
    unplaced_.push_back(id);
    rows_.try_emplace(id, std::move(row));
}

template <class Shown, class Quoted>
Log::Slot Log::entry_of(const Order& at, const Shown& shown, const Quoted& quoted) const {
    Slot slot{at};
    const ChatRow& r = rows_.at(at.id);
    if (!r.is_reply() && !shown(at.id) && !quoted(at.id)) {
        slot.rows[0] = at.id;
        slot.count = 1;
        return slot;
    }
    // The row itself, the post it answers and the root, as far as this log
    // holds them and they are not shown yet.
    std::array<RowId, 3> candidates;
    std::size_t n = 0;
    const auto consider = [&](const std::string* text) {
        if (!text) return;
        const auto number = find(*text);
        if (number && rows_.contains(*number) && !shown(*number)) candidates[n++] = *number;
    };
    consider(&r.id);
    consider(r.parent ? &*r.parent : nullptr);
    consider(r.root ? &*r.root : nullptr);
    const auto shown_author = [&](RowId id) {
        const ChatRow& c = rows_.at(id);
        return c.user_id == c.account || (buddies_ && buddies_->buddies.contains(c.user_id));
    };
    if (n == 0 || !std::all_of(candidates.begin(), candidates.begin() + n, shown_author)) return slot;
    n = static_cast<std::size_t>(std::unique(candidates.begin(), candidates.begin() + n) - candidates.begin());
    if (n < 2) return slot;
    slot.rows = candidates;
    slot.count = static_cast<std::uint8_t>(n);
    return slot;
}

Log::Slot Log::work_out(const Order& at) const {
    const auto marked_before = [&](RowId id, std::vector<Order> Marks::* by) {
        if (id.value >= marks_.size()) return false;
        return std::ranges::any_of(marks_[id.value].*by, [&](const Order& o) { return Ahead{}(o, at); });
    };
    return entry_of(
        at, [&](RowId id) { return marked_before(id, &Marks::shown); },
        [&](RowId id) { return marked_before(id, &Marks::quoted); });
}

void Log::mark(const Slot& slot, bool add) {
    const auto entry = slot.entry();
    for (std::size_t i = 0; i < entry.size(); ++i) {
        if (entry[i].value >= marks_.size()) marks_.resize(std::max<std::size_t>(next_id_, entry[i].value + 1));
        auto& by = marks_[entry[i].value].*(marks_shown(i, entry.size()) ? &Marks::shown : &Marks::quoted);
        if (add) {
            by.push_back(slot.order);
        } else if (const auto it = std::ranges::find(by, slot.order); it != by.end()) {
            by.erase(it);
        }
    }
}

void Log::rebuild_rows() {
    marks_.assign(next_id_, {});
    // Indexed by row number: numbers are dense, from 1 to next_id_ - 1.
    std::vector<bool> shown(next_id_);
    std::vector<bool> quoted(next_id_);
    std::vector<Slot> worked_out;
    worked_out.reserve(rows_.size());
    for (const Order& at : filed_) {
        if (!rows_.contains(at.id)) continue;
        Slot slot = entry_of(
            at, [&](RowId id) { return static_cast<bool>(shown[id.value]); },
            [&](RowId id) { return static_cast<bool>(quoted[id.value]); });
        const auto entry = slot.entry();
        for (std::size_t i = 0; i < entry.size(); ++i) {
            (marks_shown(i, entry.size()) ? shown : quoted)[entry[i].value] = true;
        }
        mark(slot, true);
        worked_out.push_back(slot);
    }
    blocks_.clear();
    for (auto at = worked_out.rbegin(); at != worked_out.rend();) {
        auto& block = blocks_.emplace_back();
        const auto take = std::min<std::size_t>(block_entries, static_cast<std::size_t>(worked_out.rend() - at));
        block.entries.assign(at, at + static_cast<std::ptrdiff_t>(take));
        at += static_cast<std::ptrdiff_t>(take);
    }
    unplaced_.clear();
    stale_ = false;
    if (buddies_) buddies_revision_ = buddies_->revision;
    make_lines();
}

void Log::update_rows() {
    if (stale_ || (buddies_ && buddies_->revision != buddies_revision_) ||
        (unplaced_.size() > placed_one_by_one && unplaced_.size() * 4 > rows_.size())) {
        rebuild_rows();
        return;
    }
    // The new rows' entries, and those of the rows that answer them: what
    // a new row changes there, it changes in its own entry and onwards.
    std::set<Order, Ahead> queue;
    for (const RowId id : std::exchange(unplaced_, {})) {
        const ChatRow* r = row(id);
        if (!r) continue;
        const Order at{r->time, id};
        place(at);
        queue.insert(at);
        if (const auto answering = answers_.find(r->id); answering != answers_.end()) {
            for (const RowId other : answering->second) {
                if (const ChatRow* o = row(other)) queue.insert({o->time, other});
            }
        }
    }
    settle(std::move(queue));
    make_lines();
}

void Log::settle(std::set<Order, Ahead> queue) {
    // Entries worked out after `from` that depend on whether `id` is marked
    // shown (or only quoted) are worked out again.
    const auto touch = [&](const Order& from, RowId id, bool shown) {
        const ChatRow* r = row(id);
        if (!r) return;
        if (const Order own{r->time, id}; Ahead{}(from, own)) queue.insert(own);
        if (!shown) return;
        const auto answering = answers_.find(r->id);
        if (answering == answers_.end()) return;
        for (const RowId other : answering->second) {
            if (const ChatRow* o = row(other); o && Ahead{}(from, Order{o->time, other}))
                queue.insert({o->time, other});
        }
    };
    while (!queue.empty()) {
        const Order at = *queue.begin();
        queue.erase(queue.begin());
        const auto [b, i] = locate(at);
        if (b >= blocks_.size() || i >= blocks_[b].entries.size() || blocks_[b].entries[i].order != at) continue;
        Slot& current = blocks_[b].entries[i];
        const Slot fresh = work_out(at);
        if (std::ranges::equal(fresh.entry(), current.entry())) continue;
        const Slot old = current;
        mark(old, false);
        mark(fresh, true);
        current = fresh;
        blocks_[b].lines.reset();
        // The marks either entry sets that the other does not.
        const auto sets = [](const Slot& s, RowId id, bool shown) {
            const auto entry = s.entry();
            for (std::size_t i = 0; i < entry.size(); ++i) {
                if (entry[i] == id && marks_shown(i, entry.size()) == shown) return true;
            }
            return false;
        };
        for (const auto& [from, to] : {std::pair{&old, &fresh}, std::pair{&fresh, &old}}) {
            const auto entry = from->entry();
            for (std::size_t i = 0; i < entry.size(); ++i) {
                const bool shown = marks_shown(i, entry.size());
                if (!sets(*to, entry[i], shown)) touch(at, entry[i], shown);
            }
        }
    }
}

std::pair<std::size_t, std::size_t> Log::locate(const Order& at) const {
    if (blocks_.empty()) return {0, 0};
    // Blocks and entries run in the list's order: those worked out after `at` first.
    const auto after = [&](const Slot& s) { return Ahead{}(at, s.order); };
    const auto block = std::ranges::partition_point(blocks_, [&](const Block& b) { return after(b.entries.back()); });
    if (block == blocks_.end()) return {blocks_.size() - 1, blocks_.back().entries.size()};
    const auto in = std::ranges::partition_point(block->entries, after);
    return {static_cast<std::size_t>(block - blocks_.begin()), static_cast<std::size_t>(in - block->entries.begin())};
}

void Log::place(const Order& at) {
    if (blocks_.empty()) {
        blocks_.emplace_back().entries.push_back(Slot{at});
        return;
    }
    const auto [b, i] = locate(at);
    auto& entries = blocks_[b].entries;
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(i), Slot{at});
    blocks_[b].lines.reset();
    if (entries.size() <= 2 * block_entries) return;
    Block second;
    second.entries.assign(entries.begin() + block_entries, entries.end());
    entries.resize(block_entries);
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(second));
}

ui::lazy::Keys::Chunk Log::lines_of(const Block& block) const {
    auto lines = std::make_shared<std::vector<ui::lazy::RowKey>>();
    lines->reserve(block.entries.size());
    // Oldest entry first; in an entry the root, then the parent, then the
    // row, each quoted one level deeper than the row before it in the entry.
    std::array<const ChatRow*, 3> present;
    for (const Slot& slot : block.entries) {
        std::size_t n = 0;
        for (const RowId id : slot.entry()) {
            if (const ChatRow* r = row(id)) present[n++] = r;
        }
        for (std::size_t level = n; level-- > 0;) {
            const ChatRow& r = *present[level];
            lines->push_back({static_cast<std::uint64_t>(r.row_id.value) << level_bits | level, stamp(r)});
        }
    }
    return lines;
}

void Log::make_lines() {
    for (auto& block : blocks_) {
        if (!block.lines) block.lines = lines_of(block);
    }
}

void Log::restamp(RowId id) {
    if (id.value >= marks_.size()) return;
    for (const auto* by : {&marks_[id.value].shown, &marks_[id.value].quoted}) {
        for (const Order& at : *by) {
            if (const auto [b, i] = locate(at); b < blocks_.size()) blocks_[b].lines.reset();
        }
    }
}

ui::lazy::Keys Log::lines(ui::lazy::Keys::Chunk above) const {
    std::vector<ui::lazy::Keys::Chunk> chunks;
    chunks.reserve(blocks_.size() + 1);
    if (above) chunks.push_back(std::move(above));
    for (const auto& block : blocks_) chunks.push_back(block.lines);
    return ui::lazy::Keys(std::move(chunks));
}

std::vector<DisplayEntry> Log::display_rows() const {
    std::vector<DisplayEntry> out;
    for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) {
        for (auto s = block->entries.rbegin(); s != block->entries.rend(); ++s) {
            out.emplace_back(s->entry().begin(), s->entry().end());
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
        cursor_ = cursor;
        oldest_cursor_ = cursor;
    }
}

Task Log::maybe_scroll(float y) const {
    if (y != 1.0f && scrolled_) return Task::none();
    return ui::widget::snap_to<AppMessage>(ui::widget::Id(kind_.cmp_key()), {0.0f, 1.0f});
}

void Log::remove_author(const std::string& did) {
    const auto authored = by_user_.find(did);
    if (authored == by_user_.end()) return;
    for (const RowId id : authored->second) rows_.erase(id);
    // The entries stay as they are, without the removed rows' lines, until
    // the list is rebuilt.
    stale_ = true;
    for (auto& block : blocks_) block.lines.reset();
    make_lines();
}

void Log::select(std::optional<RowId> id) {
    if (selected_) {
        if (auto* r = row(*selected_)) {
            r->selected = false;
            restamp(*selected_);
            selected_.reset();
        }
    }
    if (id) {
        if (auto* r = row(*id)) {
            r->selected = true;
            restamp(*id);
            selected_ = id;
        }
    }
    make_lines();
}

void Log::hover(RowId id) {
    if (hovered_) {
        if (auto* r = row(*hovered_)) {
            r->hovered = false;
            restamp(*hovered_);
            hovered_.reset();
        }
    }
    if (auto* r = row(id)) {
        r->hovered = true;
        restamp(id);
        hovered_ = id;
    }
    make_lines();
}

void Log::unhover(RowId id) {
    if (auto* r = row(id)) {
        r->hovered = false;
        restamp(id);
    }
    make_lines();
}

ChatRow* Log::row(RowId id) {
    const auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : &it->second;
}

const ChatRow* Log::row(RowId id) const {
    const auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : &it->second;
}

}  // namespace quev_core::chat
