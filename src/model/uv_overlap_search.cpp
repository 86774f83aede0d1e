// Finding the overlapping pairs of the overlap candidates.
//
// The plain sweep walks each candidate over every later one whose minU lies below its maxU; when many u
// ranges overlap (a strip of UVs, a column of a grid) that walk grows with the square of the count. The
// search below gives the same pairs in the same order with two changes.
//
// Slabs. v is cut into horizontal slabs and the sweep runs inside each slab:
// - a candidate belongs to every slab that its half-open range [minV, maxV) touches;
// - a pair whose boxes overlap strictly has m = max(minV(i), minV(j)) below both maxV, so both belong to
//   slab(m), and the pair is handled in that slab only: slab(m) = max(slab(minV(i)), slab(minV(j))) because
//   the slab of a value never decreases with it;
// - each slab's list is sorted by minU, so the walk inside it stops exactly where the plain sweep stops for
//   the pairs of that slab.
// Slabs are visited upward. The candidates are grouped by their first slab in place; a slab's list is its
// own group merged with the candidates carried over from the slab below.
//
// Stacks. Candidates with bit-identical corners (a texture tiled over every face, mirrored halves) share
// box and overlap areas, so they walk as one stack: a pair of stacks is tested once and its member pairs
// are counted, not enumerated. Which member of a pair comes first in sweep order (and so which area
// applies) follows from minU and, for equal minU, the triangle index.
//
// The leading pairs come from the few smallest member pairs of every pair of stacks, merged in sweep order
// (minU under the IEEE total order, then triangle, of the first member, then of the second).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

#include "model/uv_overlap_area.hpp"
#include "model/uv_overlap_search.hpp"
#include "support/debug_check.hpp"

namespace veko {
namespace {

// Maps a float's bits onto an unsigned key whose order is the IEEE total order.
uint32_t total_order_key(float f) {
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// At most 2^16 slabs, so that v × count is exact in a double for every 32-bit v.
constexpr uint32_t kMaxSlabs = 1u << 16;

class SlabGrid {
public:
    explicit SlabGrid(uint32_t count) : count_(count) { VEKO_DCHECK(count >= 1 && count <= kMaxSlabs); }
    uint32_t count() const { return count_; }
    // The slab holding v.
    uint32_t first(float v) const { return clamp(std::floor(static_cast<double>(v) * count_)); }
    // The highest slab holding a value below v.
    uint32_t last(float v) const { return clamp(std::ceil(static_cast<double>(v) * count_) - 1.0); }

private:
    uint32_t clamp(double slab) const {
        if (!(slab > 0.0)) return 0;
        return slab >= count_ ? count_ - 1 : static_cast<uint32_t>(slab);
    }
    uint32_t count_;
};

// About one slab per typical candidate height (the median of a sample, so that a few tall candidates do not
// coarsen the slabs of many small ones), but at most about four slabs per mean height, which bounds the
// copies of candidates carried across slabs to a few per candidate. The plain sweep for a handful.
uint32_t slab_count(const std::vector<UvCandidate>& candidates) {
    constexpr size_t kPlainSweepBelow = 64;
    constexpr size_t kSamples = 1024;
    constexpr double kSlabsPerMeanHeight = 4.0;
    const size_t n = candidates.size();
    if (n < kPlainSweepBelow) return 1;
    auto height = [](const UvCandidate& c) { return static_cast<double>(c.maxV) - static_cast<double>(c.minV); };
    double heights = 0.0;
    for (const UvCandidate& c : candidates) heights += height(c);
    std::vector<double> sample;
    const size_t step = std::max<size_t>(1, n / kSamples);
    for (size_t k = 0; k < n; k += step) sample.push_back(height(candidates[k]));
    std::nth_element(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(sample.size() / 2), sample.end());
    const double median = sample[sample.size() / 2];
    const double slabs = std::min({1.0 / median, kSlabsPerMeanHeight * static_cast<double>(n) / heights,
                                   static_cast<double>(kMaxSlabs), static_cast<double>(n)});
    return slabs < 1.0 ? 1u : static_cast<uint32_t>(slabs);
}

// Reorders the candidates so that each slab's own group (candidates whose minV lies in it) is contiguous;
// returns where each group starts (count + 1 offsets). In place: one cycle of swaps per misplaced candidate.
std::vector<size_t> group_by_first_slab(std::vector<UvCandidate>& candidates, const SlabGrid& grid) {
    std::vector<size_t> start(grid.count() + 1, 0);
    for (const UvCandidate& c : candidates) ++start[grid.first(c.minV) + 1];
    for (uint32_t s = 0; s < grid.count(); ++s) start[s + 1] += start[s];
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (uint32_t s = 0; s < grid.count(); ++s) {
        while (next[s] < start[s + 1]) {
            const uint32_t home = grid.first(candidates[next[s]].minV);
            if (home == s) {
                ++next[s];
            } else {
                std::swap(candidates[next[s]], candidates[next[home]++]);
            }
        }
    }
    return start;
}

// Candidates with bit-identical corners; members ascend by triangle index.
struct Stack {
    float minU, minV, maxU, maxV;
    uint32_t key;  // total-order key of minU
    uint32_t firstSlab;
    uint32_t lastSlab;
    const UvTriple* uv;
    const UvCandidate* members;
    size_t size;
};

// An overlapping pair in sweep order terms.
struct FoundPair {
    uint32_t firstKey;
    uint64_t first;
    uint32_t secondKey;
    uint64_t second;
};

bool pair_before_in_sweep(const FoundPair& x, const FoundPair& y) {
    if (x.firstKey != y.firstKey) return x.firstKey < y.firstKey;
    if (x.first != y.first) return x.first < y.first;
    if (x.secondKey != y.secondKey) return x.secondKey < y.secondKey;
    return x.second < y.second;
}

class PairSearch {
public:
    explicit PairSearch(size_t keep) : keep_(keep) {}

    // Member pairs within one stack: every two members, the lower triangle index first.
    void stack_with_itself(const Stack& a) {
        if (a.size < 2 || !overlaps(*a.uv, *a.uv)) return;
        count_ += static_cast<uint64_t>(a.size) * (a.size - 1) / 2;
        size_t kept = 0;
        for (size_t i = 0; i < a.size && kept < keep_; ++i)
            for (size_t j = i + 1; j < a.size && kept < keep_; ++j, ++kept)
                offer(a.key, a.members[i].triangle, a.key, a.members[j].triangle);
    }

    // Member pairs of two stacks whose boxes overlap; a's minU is not above b's.
    void stack_pair(const Stack& a, const Stack& b) {
        if (a.key != b.key) {
            // Every member of a comes before every member of b.
            if (!overlaps(*a.uv, *b.uv)) return;
            count_ += static_cast<uint64_t>(a.size) * b.size;
            size_t kept = 0;
            for (size_t i = 0; i < a.size && kept < keep_; ++i)
                for (size_t j = 0; j < b.size && kept < keep_; ++j, ++kept)
                    offer(a.key, a.members[i].triangle, b.key, b.members[j].triangle);
            return;
        }
        // Equal minU: the member with the lower triangle index comes first.
        const uint64_t aFirst = pairs_with_first_from(a, b);
        const uint64_t bFirst = static_cast<uint64_t>(a.size) * b.size - aFirst;
        if (aFirst > 0 && overlaps(*a.uv, *b.uv)) {
            count_ += aFirst;
            offer_later_members(a, b);
        }
        if (bFirst > 0 && overlaps(*b.uv, *a.uv)) {
            count_ += bFirst;
            offer_later_members(b, a);
        }
    }

    UvOverlapSearch result() {
        trim();
        UvOverlapSearch out;
        out.count = count_;
        out.leading.reserve(leading_.size());
        for (const FoundPair& p : leading_) out.leading.push_back({p.first, p.second});
        return out;
    }

private:
    static bool overlaps(const UvTriple& first, const UvTriple& second) {
        return uv_overlap_area(first, second) > kUvOverlapAreaThreshold;
    }

    // Members of `stack` with a triangle index above `triangle`.
    static const UvCandidate* members_after(const Stack& stack, uint64_t triangle) {
        return std::upper_bound(stack.members, stack.members + stack.size, triangle,
                                [](uint64_t t, const UvCandidate& c) { return t < c.triangle; });
    }

    // Number of (a member, b member) pairs in which the a member has the lower triangle index; a binary
    // search per member of the smaller stack.
    static uint64_t pairs_with_first_from(const Stack& a, const Stack& b) {
        const bool fromA = a.size <= b.size;
        const Stack& few = fromA ? a : b;
        const Stack& many = fromA ? b : a;
        uint64_t pairs = 0;  // pairs with the member of `few` first
        for (size_t i = 0; i < few.size; ++i)
            pairs += static_cast<uint64_t>(many.members + many.size - members_after(many, few.members[i].triangle));
        return fromA ? pairs : static_cast<uint64_t>(a.size) * b.size - pairs;
    }

    // The first pairs (a member, later b member) in sweep order, up to the number kept. A member of a with
    // no later b member is followed only by such members.
    void offer_later_members(const Stack& a, const Stack& b) {
        size_t kept = 0;
        for (size_t i = 0; i < a.size && kept < keep_; ++i) {
            const UvCandidate* later = members_after(b, a.members[i].triangle);
            if (later == b.members + b.size) break;
            for (; later != b.members + b.size && kept < keep_; ++later, ++kept)
                offer(a.key, a.members[i].triangle, b.key, later->triangle);
        }
    }

    void offer(uint32_t firstKey, uint64_t first, uint32_t secondKey, uint64_t second) {
        leading_.push_back({firstKey, first, secondKey, second});
        if (leading_.size() >= 4 * keep_) trim();
    }

    void trim() {
        std::sort(leading_.begin(), leading_.end(), pair_before_in_sweep);
        if (leading_.size() > keep_) leading_.resize(keep_);
    }

    size_t keep_;
    uint64_t count_ = 0;
    std::vector<FoundPair> leading_;
};

// What sorting a slab's own group needs at hand.
struct Arrival {
    UvCandidate candidate;
    const UvTriple* uv;
    uint32_t key;
};

// Orders corners by their bit patterns (no arithmetic comparison: -0.0 and +0.0 differ); 0 when identical.
int compare_corners(const UvTriple& a, const UvTriple& b) {
    for (size_t k = 0; k < 6; ++k) {
        const uint32_t x = std::bit_cast<uint32_t>(a[k / 2][k % 2]);
        const uint32_t y = std::bit_cast<uint32_t>(b[k / 2][k % 2]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// By minU, then bit-identical corners together, then triangle.
bool arrival_order(const Arrival& a, const Arrival& b) {
    if (a.key != b.key) return a.key < b.key;
    if (const int corners = compare_corners(*a.uv, *b.uv); corners != 0) return corners < 0;
    return a.candidate.triangle < b.candidate.triangle;
}

}  // namespace

UvOverlapSearch find_uv_overlaps(const Model& model, uint32_t set, std::vector<UvCandidate> candidates,
                                 size_t keep) {
    const SlabGrid grid(slab_count(candidates));
    const std::vector<size_t> start = group_by_first_slab(candidates, grid);
    PairSearch search(keep);

    std::vector<Arrival> arrivals;
    std::vector<Stack> own, carried, list;
    for (uint32_t s = 0; s < grid.count(); ++s) {
        // The slab's own candidates, sorted by minU with identical corners together, written back in that
        // order so that each stack's members lie side by side in `candidates`.
        arrivals.clear();
        for (size_t k = start[s]; k < start[s + 1]; ++k) {
            const UvCandidate& c = candidates[k];
            arrivals.push_back({c, model.triangles[c.triangle].uvs.find(set), total_order_key(c.minU)});
        }
        std::sort(arrivals.begin(), arrivals.end(), arrival_order);
        own.clear();
        for (size_t k = 0; k < arrivals.size(); ++k) {
            const Arrival& arrival = arrivals[k];
            candidates[start[s] + k] = arrival.candidate;
            if (k > 0 && arrival.key == arrivals[k - 1].key && compare_corners(*arrival.uv, *arrivals[k - 1].uv) == 0) {
                ++own.back().size;
                continue;
            }
            const UvCandidate& c = arrival.candidate;
            own.push_back({c.minU, c.minV, c.maxU, c.maxV, arrival.key, s, grid.last(c.maxV), arrival.uv,
                           candidates.data() + start[s] + k, 1});
        }
        for (const Stack& stack : own) search.stack_with_itself(stack);

        list.clear();
        std::merge(carried.begin(), carried.end(), own.begin(), own.end(), std::back_inserter(list),
                   [](const Stack& a, const Stack& b) { return a.key < b.key; });
        for (size_t i = 0; i < list.size(); ++i) {
            const Stack& a = list[i];
            for (size_t j = i + 1; j < list.size() && list[j].minU < a.maxU; ++j) {
                const Stack& b = list[j];
                if (!(b.minV < a.maxV && a.minV < b.maxV)) continue;
                if (std::max(a.firstSlab, b.firstSlab) != s) continue;
                search.stack_pair(a, b);
            }
        }
        carried.clear();
        for (const Stack& stack : list)
            if (stack.lastSlab > s) carried.push_back(stack);
    }
    return search.result();
}

}  // namespace veko
