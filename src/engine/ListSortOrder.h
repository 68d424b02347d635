#pragma once

// The order in which a list's entries should stand after a sort, computed by
// a bottom-up merge sort over positions. Unlike std::sort and std::stable_sort
// it needs no strict weak ordering: with any comparison, even one that
// contradicts itself, it stays inside the list, finishes after O(n log n)
// comparisons and returns a permutation of 0..count-1.

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

namespace engine {

// compare(a, b) < 0 puts the entry at position a before the one at b; the
// positions passed are those before the sort. Entries that compare equal
// keep their relative order.
inline std::vector<int> SortedOrder(int count, const std::function<int(int, int)>& compare) {
    std::vector<int> order(static_cast<size_t>(std::max(count, 0)));
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> buffer(order.size());
    const size_t n = order.size();
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo;
            size_t j = mid;
            size_t out = lo;
            while (i < mid && j < hi)
                buffer[out++] = compare(order[j], order[i]) < 0 ? order[j++] : order[i++];
            while (i < mid)
                buffer[out++] = order[i++];
            while (j < hi)
                buffer[out++] = order[j++];
        }
        order.swap(buffer);
    }
    return order;
}

} // namespace engine
