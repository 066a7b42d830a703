#include <ui/widgets/lazy_column.hpp>

#include <algorithm>
#include <map>

namespace ui::lazy {

void carry_sizes(State& state, std::span<const RowKey> keys, float width) {
    const std::size_t old_n = state.keys.size();
    const std::size_t n = keys.size();
    if (width == state.measured_width && old_n == n && std::ranges::equal(state.keys, keys)) return;

    std::vector<Size> sizes(n, Size{-1, -1});
    if (width == state.measured_width) {
        // Rows added or removed at either end keep every other row's size.
        std::size_t head = 0;
        while (head < old_n && head < n && state.keys[head] == keys[head]) {
            sizes[head] = state.sizes[head];
            ++head;
        }
        std::size_t tail = 0;
        while (tail < old_n - head && tail < n - head && state.keys[old_n - 1 - tail] == keys[n - 1 - tail]) {
            sizes[n - 1 - tail] = state.sizes[old_n - 1 - tail];
            ++tail;
        }
        if (old_n - head - tail == n - head - tail) {
            // Rows changed in place (a hover, a selection): the others keep theirs.
            for (std::size_t i = head; i < n - tail; ++i) {
                if (state.keys[i] == keys[i]) sizes[i] = state.sizes[i];
            }
        } else {
            std::map<std::pair<std::uint64_t, std::uint64_t>, Size> before;
            for (std::size_t i = head; i < old_n - tail; ++i) {
                before.emplace(std::pair{state.keys[i].id, state.keys[i].revision}, state.sizes[i]);
            }
            for (std::size_t i = head; i < n - tail; ++i) {
                const auto found = before.find({keys[i].id, keys[i].revision});
                if (found != before.end()) sizes[i] = found->second;
            }
        }
    }
    state.keys.assign(keys.begin(), keys.end());
    state.sizes = std::move(sizes);
    state.measured_width = width;
}

std::pair<std::size_t, std::size_t> rows_between(std::span<const float> tops, std::span<const Size> sizes, float top,
                                                 float bottom) {
    const std::size_t n = sizes.size();
    std::size_t lo = 0, hi = n;
    // The first row ending below `top`: row ends grow with the index.
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (tops[mid] + sizes[mid].height > top) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    const std::size_t first = lo;
    hi = n;
    // The first row starting at or below `bottom`.
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (tops[mid] >= bottom) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return {first, std::max(first, lo)};
}

}  // namespace ui::lazy
