/*
 * Carries the measured sizes of rows over from one list of row keys to the next. The keys sit in
 * shared, immutable chunks, so carry_sizes can first compare whole chunks by pointer and keep the
 * blocks at both ends. Only the stretch between them is flattened and matched row by row in
 * carried. A size of -1 by -1 marks a row still to be measured, and a new width resets all rows to
 * that.
 */
#include <ui/widgets/lazy_column.hpp>

#include <algorithm>
#include <map>

namespace ui::lazy {

Keys::Keys(std::span<const RowKey> keys) : size_(keys.size()) {
    // The last chunk takes what is left: if chunk_rows were 4, ten keys would give chunks of 4, 4
    // and 2.
    for (std::size_t at = 0; at < keys.size(); at += chunk_rows) {
        const auto part = keys.subspan(at, std::min(chunk_rows, keys.size() - at));
        chunks_.push_back(std::make_shared<const std::vector<RowKey>>(part.begin(), part.end()));
    }
}

Keys::Keys(std::vector<Chunk> chunks) : chunks_(std::move(chunks)) {
    // Null and empty chunks must go before the sum below, which dereferences each one; carry_sizes
    // does the same later.
    std::erase_if(chunks_, [](const Chunk& c) { return !c || c->empty(); });
    for (const auto& c : chunks_) size_ += c->size();
}

std::vector<RowKey> Keys::flat() const {
    std::vector<RowKey> out;
    out.reserve(size_);
    for (const auto& c : chunks_) out.insert(out.end(), c->begin(), c->end());
    return out;
}

namespace {

// The sizes of `keys` that rows of `old_keys` had; negative heights for the
// rows to measure.
std::vector<Size> carried(std::span<const RowKey> old_keys, std::span<const Size> old_sizes,
                          std::span<const RowKey> keys) {
    const std::size_t old_n = old_keys.size();
    const std::size_t n = keys.size();
    std::vector<Size> sizes(n, Size{-1, -1});
    // Rows added or removed at either end keep every other row's size.
    std::size_t head = 0;
    while (head < old_n && head < n && old_keys[head] == keys[head]) {
        sizes[head] = old_sizes[head];
        ++head;
    }
    std::size_t tail = 0;
    // The limits leave out the head, so no row is matched twice: going from A A to A, the head
    // takes one row and the tail none.
    while (tail < old_n - head && tail < n - head && old_keys[old_n - 1 - tail] == keys[n - 1 - tail]) {
        sizes[n - 1 - tail] = old_sizes[old_n - 1 - tail];
        ++tail;
    }
    if (old_n - head - tail == n - head - tail) {
        // Rows changed in place (a hover, a selection): the others keep theirs.
        for (std::size_t i = head; i < n - tail; ++i) {
            if (old_keys[i] == keys[i]) sizes[i] = old_sizes[i];
        }
    } else {
        // Looking up by id and revision lets moved rows keep their sizes. Among old rows with the
        // same pair the first one counts, since emplace does not overwrite.
        std::map<std::pair<std::uint64_t, std::uint64_t>, Size> before;
        for (std::size_t i = head; i < old_n - tail; ++i) {
            before.emplace(std::pair{old_keys[i].id, old_keys[i].revision}, old_sizes[i]);
        }
        for (std::size_t i = head; i < n - tail; ++i) {
            const auto found = before.find({keys[i].id, keys[i].revision});
            if (found != before.end()) sizes[i] = found->second;
        }
    }
    return sizes;
}

}  // namespace

void carry_sizes(State& state, const Keys& keys, float width) {
    auto& old = state.blocks;
    const auto& chunks = keys.chunks();
    const std::size_t old_n = old.size();
    const std::size_t n = chunks.size();
    const auto unmeasured = [](const Keys::Chunk& chunk) {
        State::Block block;
        block.keys = chunk;
        block.sizes.assign(chunk->size(), Size{-1, -1});
        return block;
    };
    // Heights depend on the width they were measured at, so none can be kept here.
    if (width != state.measured_width) {
        state.blocks.clear();
        for (const auto& chunk : chunks) state.blocks.push_back(unmeasured(chunk));
        state.measured_width = width;
        return;
    }
    // Chunks seen before, at either end, keep their blocks as they are.
    std::size_t head = 0;
    while (head < old_n && head < n && old[head].keys == chunks[head]) ++head;
    std::size_t tail = 0;
    while (tail < old_n - head && tail < n - head && old[old_n - 1 - tail].keys == chunks[n - 1 - tail]) ++tail;
    if (head == old_n && head == n) return;

    // The chunks between, compared key by key with the old ones there.
    std::vector<RowKey> old_keys;
    std::vector<Size> old_sizes;
    for (std::size_t b = head; b < old_n - tail; ++b) {
        old_keys.insert(old_keys.end(), old[b].keys->begin(), old[b].keys->end());
        old_sizes.insert(old_sizes.end(), old[b].sizes.begin(), old[b].sizes.end());
    }
    std::vector<RowKey> new_keys;
    for (std::size_t b = head; b < n - tail; ++b) new_keys.insert(new_keys.end(), chunks[b]->begin(), chunks[b]->end());
    const auto sizes = carried(old_keys, old_sizes, new_keys);

    std::vector<State::Block> middle;
    auto from = sizes.begin();
    for (std::size_t b = head; b < n - tail; ++b) {
        auto& block = middle.emplace_back();
        block.keys = chunks[b];
        // The sizes come back as one flat run in chunk order; from walks along it, one chunk's
        // length at a time.
        block.sizes.assign(from, from + static_cast<std::ptrdiff_t>(chunks[b]->size()));
        from += static_cast<std::ptrdiff_t>(chunks[b]->size());
    }
    const auto first = old.begin() + static_cast<std::ptrdiff_t>(head);
    // With as many new blocks as old ones the middle is overwritten in place, and the blocks after
    // it need not shift.
    if (middle.size() == old_n - tail - head) {
        std::ranges::move(middle, first);
    } else {
        const auto at = old.erase(first, old.end() - static_cast<std::ptrdiff_t>(tail));
        old.insert(at, std::make_move_iterator(middle.begin()), std::make_move_iterator(middle.end()));
    }
}

bool holds_hover(const widget::Tree& tree) {
    if (tree.state.holds<MouseAreaState>() && tree.state.get<MouseAreaState>().is_hovered) return true;
    return std::ranges::any_of(tree.children, holds_hover);
}

}  // namespace ui::lazy
