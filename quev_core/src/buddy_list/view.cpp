/*
 * Draws the list lazily: view gathers the key chunks of all groups, and the column calls back with
 * a key when it needs that line's element. The upper half of a key's id picks the group, the lower
 * half the line in it.
 */
#include <quev_core/buddy_list/list.hpp>

#include <ui/widgets.hpp>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace quev_core::buddy_list {

Element List::view(const Datetime& now) const {
    std::vector<ui::lazy::Keys::Chunk> chunks;
    const auto add = [&](const Group& g) {
        // The number comes from the order of creation, not the place on screen, so a new group
        // leaves the other groups' keys alone.
        const auto number = std::find(numbered_.begin(), numbered_.end(), g.name) - numbered_.begin() + 1;
        g.lines(now, static_cast<std::uint32_t>(number), chunks);
    };
    if (!groups.empty()) {
        const auto last = std::prev(groups.end());
        // Groups A, B, C, D come out as C, B, A, D: backwards, but with the last one kept at the
        // end.
        for (auto it = last; it != groups.begin();) add((--it)->second);
        add(last->second);
    }
    // The callback holds only a weak pointer, so once the handle is gone a column that is still
    // around draws empty space instead of following a dead List.
    if (!handle_.list) handle_.list = std::make_shared<const List*>(this);
    std::weak_ptr<const List*> list = handle_.list;
    return ui::LazyColumn<quev_core::Message>(
        ui::lazy::Keys(std::move(chunks)), [list, now](const ui::lazy::RowKey& key) -> Element {
            if (const auto held = list.lock()) return (*held)->line(key, now);
            return ui::Space<quev_core::Message>(ui::Length::fixed(0), ui::Length::fixed(0));
        });
}

Element List::line(const ui::lazy::RowKey& key, const Datetime& now) const {
    const auto number = static_cast<std::size_t>(key.id >> 32);
    if (number >= 1 && number <= numbered_.size()) {
        if (auto it = groups.find(numbered_[number - 1]); it != groups.end()) {
            return it->second.line(static_cast<std::uint32_t>(key.id & 0xFFFFFFFF), now);
        }
    }
    return ui::Space<quev_core::Message>(ui::Length::fixed(0), ui::Length::fixed(0));
}

}  // namespace quev_core::buddy_list
