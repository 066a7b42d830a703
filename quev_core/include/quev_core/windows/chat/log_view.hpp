#pragma once
// What the chat window keeps for showing its log: the hovered and the
// selected row, where the log is scrolled, and the keys of its lines.

#include <quev_core/chat/kind.hpp>
#include <quev_core/chat/log.hpp>
#include <quev_core/chat/row_id.hpp>
#include <quev_core/windows/window.hpp>

#include <ui/widgets/lazy_column.hpp>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

namespace quev_core::chat {

// A chat window's message as the App carries it: addressed by the kind.
inline AppMessage to_chat(const ChatKind& kind, Message m) { return quev_core::message::Chat{kind, std::move(m)}; }

struct Offset {
    float x = 0;
    float y = 0;
};

class LogView {
public:
    // Selection and hover: at most one row each, and only a row the log holds.
    void select(const Log& log, std::optional<RowId> row);
    void hover(const Log& log, RowId row);
    void unhover(RowId row);
    std::optional<RowId> selected() const { return selected_; }
    std::optional<RowId> hovered() const { return hovered_; }
    // The selected row, when it still exists.
    const ChatRow* selected_row(const Log& log) const { return selected_ ? log.row(*selected_) : nullptr; }

    Offset offset() const { return offset_; }
    bool scrolled() const { return scrolled_; }
    // The scrollable reported a new position: the user has scrolled.
    void scrolled_to(Offset offset) {
        offset_ = offset;
        scrolled_ = true;
    }
    // The snap of the log to the bottom, when the view was there (`y`) or was
    // never scrolled.
    Task maybe_scroll(const ChatKind& kind, float y) const;
    // The snap to `y` (clamped to the log), keeping the horizontal offset.
    Task snap(const ChatKind& kind, float y) const;

    // The log's column: "Load more." while older pages exist, then the
    // threads, oldest at the top. Only the lines in view are built, from
    // `log`, which outlives the element as the window that holds both does.
    Element view(const Log& log) const;
    // The keys of the column's lines: a line's row, its quoting level, and
    // what changes its look.
    ui::lazy::Keys keys(const Log& log) const;

private:
    // A block's keys as last made, for its revision and the marks in it.
    struct Made {
        std::optional<RowId> hovered;
        std::optional<RowId> selected;
        ui::lazy::Keys::Chunk keys;
        std::uint64_t frame = 0;  // when last used
    };

    std::optional<RowId> hovered_;
    std::optional<RowId> selected_;
    Offset offset_;
    bool scrolled_ = false;
    mutable std::unordered_map<std::uint64_t, Made> made_;  // by block revision
    mutable std::uint64_t frame_ = 0;
};

}  // namespace quev_core::chat
