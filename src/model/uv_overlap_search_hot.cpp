// Sorting the overlap candidates and finding the overlapping pairs.
#include <bit>
#include <cstring>

#include "model/uv_overlap.hpp"

namespace veko {
namespace {

// Maps a float's bits onto an unsigned key whose order is the IEEE total order.
uint32_t total_order_key(float f) {
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

}  // namespace

void sort_uv_candidates(std::vector<UvCandidate>& candidates) {
    // Least-significant-digit radix sort in two 16-bit passes: stable, so equal keys keep model order.
    const size_t n = candidates.size();
    std::vector<uint32_t> keys(n);
    std::vector<uint32_t> order(n), scratch(n);
    for (size_t i = 0; i < n; ++i) {
        keys[i] = total_order_key(candidates[i].minU);
        order[i] = static_cast<uint32_t>(i);
    }
    for (int shift = 0; shift < 32; shift += 16) {
        std::vector<size_t> start(65537, 0);
        for (size_t i = 0; i < n; ++i) ++start[((keys[order[i]] >> shift) & 0xFFFFu) + 1];
        for (size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
        for (size_t i = 0; i < n; ++i) scratch[start[(keys[order[i]] >> shift) & 0xFFFFu]++] = order[i];
        order.swap(scratch);
    }
    std::vector<UvCandidate> sorted(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = candidates[order[i]];
    candidates.swap(sorted);
}

UvOverlapSearch find_uv_overlaps(const std::vector<UvCandidate>& sorted, size_t keep) {
    UvOverlapSearch result;
    const size_t n = sorted.size();
    for (size_t i = 0; i < n; ++i) {
        const UvCandidate& a = sorted[i];
        for (size_t j = i + 1; j < n; ++j) {
            const UvCandidate& b = sorted[j];
            if (b.minU >= a.maxU) break;
            if (!(b.minV < a.maxV && a.minV < b.maxV)) continue;
            if (uv_overlap_area(a.uv, b.uv) > kUvOverlapAreaThreshold) {
                ++result.count;
                if (result.leading.size() < keep)
                    result.leading.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(j)});
            }
        }
    }
    return result;
}

}  // namespace veko
