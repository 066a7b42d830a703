// The chat window's log as it shows: the keys of its lines, and each line's
// element, built when the column needs it.

#include <quev_core/windows/chat.hpp>
#include <quev_core/windows/chat/log_view.hpp>

#include <quev_win9x/colors.hpp>
#include <quev_win9x/dotted_border.hpp>

#include <ui/widgets.hpp>
#include <ui/widgets/rich_text.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <string_view>

namespace quev_core::chat {

namespace act = quev_client::bluesky::action;
using ui::Length;

namespace {

const ui::Font tahoma = ui::Font::with_name("WineTahoma");

// A line's key: the row's number above the quoting level in the id; the
// hover and selection marks and the author's name in the revision.
namespace line_key {
// The level takes the low 8 bits of the id, so deepest is 255 and the row's number starts at bit
// 8. of() packs with these two values, and row() and level() unpack with them, so a change here
// reaches all three.
constexpr unsigned level_bits = 8;
constexpr std::uint32_t deepest = (1u << level_bits) - 1;
constexpr std::uint64_t hovered_bit = 1;
constexpr std::uint64_t selected_bit = 2;

// Builds the key that view() later turns back into an element. The name is hashed into the
// revision so that a name which arrives or changes gives a new key even though the row's number
// stays the same. The shift by 2 keeps the hash clear of the hover and selection bits; a row
// without a name hashes the empty string.
ui::lazy::RowKey of(const ChatRow& row, std::uint32_t level, bool hovered, bool selected) {
    const std::string_view name = row.author_name ? std::string_view(*row.author_name) : std::string_view();
    // Row 5 at level 2 gives 5 << 8 | 2 = 1282, from which row() takes 1282 >> 8 = 5 and level()
    // takes 1282 & 255 = 2. The level is capped first, because a level of 256 would otherwise
    // spill into the row's number.
    return {static_cast<std::uint64_t>(row.row_id.value) << level_bits | std::min(level, deepest),
            (hovered ? hovered_bit : 0) | (selected ? selected_bit : 0) | std::hash<std::string_view>{}(name) << 2};
}
RowId row(const ui::lazy::RowKey& key) { return RowId{static_cast<std::uint32_t>(key.id >> level_bits)}; }
// Comes back as at most 255, so a line quoted deeper than that shows 255 marks.
std::size_t level(const ui::lazy::RowKey& key) { return static_cast<std::size_t>(key.id & deepest); }
bool hovered(const ui::lazy::RowKey& key) { return (key.revision & hovered_bit) != 0; }
bool selected(const ui::lazy::RowKey& key) { return (key.revision & selected_bit) != 0; }

// The "Load more." line: no row's number reaches it.
constexpr ui::lazy::RowKey load_more{~std::uint64_t{0}, 0};
}  // namespace line_key

// Keys older than this many views are forgotten once there are twice as
// many as blocks.
constexpr std::uint64_t kept_frames = 2;

quev_client::bluesky::Action fetch_older(const ChatKind& kind, const std::string& cursor) {
    switch (kind.tag) {
        case ChatKind::Tag::Chat: return act::FetchChat{kind.id, cursor};
        case ChatKind::Tag::Feed: return act::FetchFeed{kind.id, cursor};
        case ChatKind::Tag::List: return act::FetchList{kind.id, cursor};
    }
    // Reached only by a tag outside the three cases, which is then fetched as a chat.
    return act::FetchChat{kind.id, cursor};
}

Element load_more_line(const ChatKind& kind, const std::optional<std::string>& cursor) {
    std::vector<ui::LinkSpan<Link>> spans(1);
    spans[0].text = "Load more.";
    spans[0].font = tahoma;
    spans[0].size = 9;
    spans[0].color = ui::Color::hex(0x0000FF);
    spans[0].underline = true;
    // The span becomes clickable only with a cursor. Without one the line still shows, but a click
    // has nothing to send.
    if (cursor) spans[0].link = Link{fetch_older(kind, *cursor)};
    auto link = ui::RichText<AppMessage, Link>(std::move(spans))
                    .line_height(ui::text::LineHeight::relative(1.3f))
                    .align_x(ui::Alignment::Center)
                    .on_link_click([](Link l) { return action(std::move(l.action)); });
    return ui::container<AppMessage>(std::move(link)).width(Length::fill()).align_x(ui::Alignment::Center);
}

// One row at quoting level `level`: the ">" marks, then the author and the text.
Element row_element(const ChatKind& kind, const ChatRow& row, std::size_t level, bool hovered, bool selected) {
    // Level 2 gives ">>" and level 0 an empty text. The marks stay outside the mouse area below,
    // so only the author and the text react to hover and press.
    auto marks =
        ui::Text<AppMessage>(std::string(level, '>')).size(9).line_height(ui::text::LineHeight::relative(1.3f));

    using Span = ui::LinkSpan<Link>;
    std::vector<Span> spans(2);
    // Falls back to the user id until the author's name is known.
    spans[0].text = fmt::format("{}: ", row.author_name.value_or(row.user_id));
    spans[0].font = tahoma;
    spans[0].size = 9;
    // Red for the rows of the account itself, blue for everyone else's.
    spans[0].color = row.user_id == row.account ? ui::Color::hex(0xFF0000) : ui::Color::hex(0x0000FF);
    spans[1].text = row.text;
    spans[1].size = 9;
    auto text =
        ui::RichText<AppMessage, Link>(std::move(spans)).size(9).line_height(ui::text::LineHeight::relative(1.0f));
    Element body = ui::container<AppMessage>(std::move(text));
    // An unmarked row gets no border widget at all. When a row is both hovered and selected, the
    // selection's colour wins.
    if (hovered || selected) {
        body = quev_win9x::DottedBorder<AppMessage>(std::move(body))
                   .dot_color(selected ? ui::Color::hex(0x2D08E3) : quev_win9x::color::face);
    }
    auto area = ui::mouse_area<AppMessage>(std::move(body))
                    .on_press(to_chat(kind, message::SelectRow{row.row_id}))
                    .on_enter(to_chat(kind, message::HoverRow{row.row_id}))
                    .on_exit(to_chat(kind, message::UnHover{row.row_id}));
    return ui::Row<AppMessage>().push(std::move(marks)).push(std::move(area));
}

}  // namespace

// Moves the selection, or clears it when row is empty. The old mark is dropped if its row is still
// in the log, and the new one is set only if its row is there.
void LogView::select(const Log& log, std::optional<RowId> row) {
    if (selected_ && log.row(*selected_)) selected_.reset();
    if (row && log.row(*row)) selected_ = row;
}

void LogView::hover(const Log& log, RowId row) {
    if (hovered_ && log.row(*hovered_)) hovered_.reset();
    if (log.row(row)) hovered_ = row;
}

// Compares before clearing, since the exit of one row may come after the enter of the next: with
// row 8 already hovered, a late exit from row 7 leaves the mark on 8.
void LogView::unhover(RowId row) {
    if (hovered_ == row) hovered_.reset();
}

// Keeps the log at its end, where y is 1. A log that has been scrolled and rests elsewhere, say at
// 0.4, is left alone; one with scrolled_ unset snaps down whatever y is. The widget id must match
// the one Window::view gives the scrollable.
Task LogView::maybe_scroll(const ChatKind& kind, float y) const {
    if (y != 1.0f && scrolled_) return Task::none();
    return ui::widget::snap_to<AppMessage>(ui::widget::Id(kind.cmp_key()), {0.0f, 1.0f});
}

// Keeps the horizontal offset and limits y to the range from 0 to 1, so a step past the end, such
// as 1.2, lands on 1.
Task LogView::snap(const ChatKind& kind, float y) const {
    return ui::widget::snap_to<AppMessage>(ui::widget::Id(kind.cmp_key()), {offset_.x, std::clamp(y, 0.0f, 1.0f)});
}

// Gives the column one chunk of keys per block and reuses the chunk of the last view while the
// block's revision and its marks are unchanged. Though const, it counts views in frame_ and fills
// the made_ cache.
ui::lazy::Keys LogView::keys(const Log& log) const {
    static const ui::lazy::Keys::Chunk load_more =
        std::make_shared<const std::vector<ui::lazy::RowKey>>(1, line_key::load_more);
    ++frame_;
    std::vector<ui::lazy::Keys::Chunk> chunks;
    chunks.reserve(log.block_count() + 1);
    if (log.cursor()) chunks.push_back(load_more);
    // The marks are pinned to the blocks that hold them, so moving the hover from one block to
    // another rebuilds only those two lists.
    const auto hovered_in = hovered_ ? log.block_of(*hovered_) : std::nullopt;
    const auto selected_in = selected_ ? log.block_of(*selected_) : std::nullopt;
    for (std::size_t b = 0; b < log.block_count(); ++b) {
        const DisplayBlock& block = log.block(b);
        const auto hovered = hovered_in == b ? hovered_ : std::nullopt;
        const auto selected = selected_in == b ? selected_ : std::nullopt;
        // A revision not seen before gets an empty entry here, whose null keys force the build
        // below.
        Made& made = made_[block.revision];
        if (!made.keys || made.hovered != hovered || made.selected != selected) {
            auto keys = std::make_shared<std::vector<ui::lazy::RowKey>>();
            keys->reserve(block.lines.size());
            for (const Line& line : block.lines) {
                // A row removed since the list was made shows nothing.
                if (const ChatRow* r = log.row(line.row)) {
                    keys->push_back(line_key::of(*r, line.level, line.row == hovered, line.row == selected));
                }
            }
            made = {hovered, selected, std::move(keys), 0};
        }
        // Stamped on reuse as well as on a rebuild, so the sweep below cannot drop a list used in
        // this view.
        made.frame = frame_;
        chunks.push_back(made.keys);
    }
    // With 10 blocks the sweep waits for more than 22 entries. In view 9 it then drops the lists
    // last used in view 7 or earlier.
    if (made_.size() > 2 * log.block_count() + 2) {
        std::erase_if(made_, [&](const auto& entry) { return entry.second.frame + kept_frames <= frame_; });
    }
    return ui::lazy::Keys(std::move(chunks));
}

Element LogView::view(const Log& log) const {
    const ChatKind kind = log.kind();
    const bool more = log.cursor().has_value();
    // The column calls this later, for the lines it needs. It holds the log by reference, so the
    // log must outlive the column, while the kind is copied. Rows are looked up at that moment,
    // and one that has gone by then becomes an empty space of no size.
    auto column = ui::LazyColumn<AppMessage>(keys(log), [&log, kind](const ui::lazy::RowKey& key) -> Element {
        if (key == line_key::load_more) return load_more_line(kind, log.cursor());
        const ChatRow* r = log.row(line_key::row(key));
        if (!r) return ui::Space<AppMessage>(Length::fixed(0), Length::fixed(0));
        return row_element(kind, *r, line_key::level(key), line_key::hovered(key), line_key::selected(key));
    });
    // As a column holding a filling line fills.
    if (more) column = std::move(column).width(Length::fill());
    return column;
}

}  // namespace quev_core::chat
