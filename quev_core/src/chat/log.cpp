#include <quev_core/chat/helpers.hpp>
#include <quev_core/chat/log.hpp>

#include <algorithm>
#include <functional>

namespace quev_core::chat {

Log::Log(ChatKind kind, std::string account, SharedBuddiesCell buddies)
    : kind_(std::move(kind)), account_(std::move(account)), buddies_(std::move(buddies)) {}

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
            if (auto* r = row(id)) r->author_name = name;
        }
    }
    refresh_lines();
}

const std::string* Log::member_name(const std::string& did) const {
    const auto it = member_names_.find(did);
    return it == member_names_.end() ? nullptr : &it->second;
}

void Log::insert(ChatRow row) {
    const RowId id = row.row_id;
    next_id_ = std::max(next_id_, id.value + 1);  // keeps the rebuild's number-indexed sets in range
    by_time_[row.time].insert(id);
    auto& authored = by_user_[row.user_id];
    if (std::ranges::find(authored, id) == authored.end()) authored.push_back(id);
    rows_.try_emplace(id, std::move(row));
}

std::vector<RowId> Log::followed_rows(const ChatRow& row, const std::vector<bool>& seen) const {
    std::vector<RowId> out;
    out.reserve(3);
    auto consider = [&](const std::optional<std::string>& text) {
        if (!text) return;
        const auto number = find(*text);
        if (number && rows_.contains(*number) && !seen[number->value]) out.push_back(*number);
    };
    consider(row.id);
    consider(row.parent);
    consider(row.root);
    return out;
}

void Log::update_rows() {
    display_rows_.clear();
    display_rows_.reserve(rows_.size());
    // Indexed by row number: numbers are dense, from 1 to next_id_ - 1.
    std::vector<bool> seen(next_id_);
    std::vector<bool> quoted(next_id_);
    const auto shown_author = [&](RowId id) {
        const ChatRow& r = rows_.at(id);
        return r.user_id == r.account || (buddies_ && buddies_->buddies.contains(r.user_id));
    };
    for (auto at = by_time_.rbegin(); at != by_time_.rend(); ++at) {
        for (const RowId id : at->second) {
            const auto found = rows_.find(id);
            if (found == rows_.end()) continue;
            const ChatRow& r = found->second;
            if (!r.is_reply() && !seen[id.value] && !quoted[id.value]) {
                seen[id.value] = true;
                display_rows_.push_back({id});
                continue;
            }
            auto candidates = followed_rows(r, seen);
            if (candidates.empty() || !std::ranges::all_of(candidates, shown_author)) {
                display_rows_.emplace_back();
                continue;
            }
            const auto repeats = std::ranges::unique(candidates);
            candidates.erase(repeats.begin(), repeats.end());
            if (candidates.size() < 2) {
                display_rows_.emplace_back();
                continue;
            }
            for (std::size_t i = 0; i + 1 < candidates.size(); ++i) seen[candidates[i].value] = true;
            quoted[candidates.back().value] = true;
            display_rows_.push_back(std::move(candidates));
        }
    }
    refresh_lines();
}

namespace {
constexpr unsigned level_bits = 8;

std::uint64_t stamp(const ChatRow& row) {
    return static_cast<std::uint64_t>(row.hovered) | static_cast<std::uint64_t>(row.selected) << 1 |
           std::hash<std::string>{}(row.author_name.value_or(std::string())) << 2;
}
}  // namespace

void Log::refresh_lines() {
    lines_.clear();
    lines_.reserve(display_rows_.size());
    // Oldest entry first; in an entry the root, then the parent, then the
    // row, each quoted one level deeper than the row before it in the entry.
    std::vector<const ChatRow*> present;
    for (auto entry = display_rows_.rbegin(); entry != display_rows_.rend(); ++entry) {
        present.clear();
        for (const RowId id : *entry) {
            if (const ChatRow* r = row(id)) present.push_back(r);
        }
        for (std::size_t level = present.size(); level-- > 0;) {
            const ChatRow& r = *present[level];
            lines_.push_back({static_cast<std::uint64_t>(r.row_id.value) << level_bits | level, stamp(r)});
        }
    }
}

void Log::restamp(RowId id) {
    const ChatRow* r = row(id);
    if (!r) return;
    const std::uint64_t look = stamp(*r);
    for (auto& line : lines_) {
        if (line.id >> level_bits == id.value) line.revision = look;
    }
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
    refresh_lines();
}

void Log::select(std::optional<RowId> id) {
    if (selected_) {
        if (auto* r = row(*selected_)) {
            r->selected = false;
            restamp(*selected_);
            selected_.reset();
        }
    }
    if (!id) return;
    if (auto* r = row(*id)) {
        r->selected = true;
        restamp(*id);
        selected_ = id;
    }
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
}

void Log::unhover(RowId id) {
    if (auto* r = row(id)) {
        r->hovered = false;
        restamp(id);
    }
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
