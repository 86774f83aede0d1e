// Finding the overlapping pairs of the overlap candidates.
//
// The plain sweep walks each candidate over every later one whose minU lies below its maxU; when many u
// ranges overlap (a strip of UVs, a column of a grid) that walk grows with the square of the count. The
// search below cuts v into horizontal slabs and runs the same sweep inside each slab:
// - a candidate belongs to every slab that its half-open range [minV, maxV) touches;
// - a pair whose boxes overlap strictly has m = max(minV(i), minV(j)) below both maxV, so both belong to
//   slab(m), and it is counted in that slab only: slab(m) = max(slab(minV(i)), slab(minV(j))) because the
//   slab of a value never decreases with it;
// - each slab's list is in sweep order, so the walk inside it stops exactly where the plain sweep would
//   stop for the pairs of that slab, and its pairs come out in sweep order (by i, then by j).
// The pairs are therefore exactly those of the plain sweep; the leading ones of all slabs, merged in sweep
// order, are the leading ones of the plain sweep. The number of slabs only changes the speed.
//
// Slabs are visited upward. The candidates are grouped by their first slab in place; a slab's list is the
// merge of its own group with the candidates carried over from the slab below, so no candidate is stored
// twice outside the small per-slab buffers.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

#include "model/uv_overlap.hpp"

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
    explicit SlabGrid(uint32_t count) : count_(count) {}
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
    std::nth_element(sample.begin(), sample.begin() + sample.size() / 2, sample.end());
    const double median = sample[sample.size() / 2];
    const double slabs = std::min({1.0 / median, kSlabsPerMeanHeight * static_cast<double>(n) / heights,
                                   static_cast<double>(kMaxSlabs), static_cast<double>(n)});
    return slabs < 1.0 ? 1u : static_cast<uint32_t>(slabs);
}

// A candidate in a slab's list, with what the walk needs at hand.
struct SlabEntry {
    float minU, minV, maxU, maxV;
    uint64_t triangle;
    const UvTriple* uv;  // the corners in the checked set
    uint32_t key;        // total-order key of minU
    uint32_t firstSlab;
    uint32_t lastSlab;
};

bool before_in_sweep(const SlabEntry& a, const SlabEntry& b) {
    return a.key != b.key ? a.key < b.key : a.triangle < b.triangle;
}

struct FoundPair {
    SlabEntry a, b;
};

bool pair_before_in_sweep(const FoundPair& x, const FoundPair& y) {
    if (x.a.key != y.a.key || x.a.triangle != y.a.triangle) return before_in_sweep(x.a, y.a);
    return before_in_sweep(x.b, y.b);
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

class PairSearch {
public:
    explicit PairSearch(size_t keep) : keep_(keep) {}

    // Runs the sweep over one slab's list.
    void sweep_slab(const std::vector<SlabEntry>& list, uint32_t slab) {
        size_t keptHere = 0;
        const size_t n = list.size();
        for (size_t i = 0; i < n; ++i) {
            const SlabEntry& a = list[i];
            for (size_t j = i + 1; j < n && list[j].minU < a.maxU; ++j) {
                const SlabEntry& b = list[j];
                if (!(b.minV < a.maxV && a.minV < b.maxV)) continue;
                if (std::max(a.firstSlab, b.firstSlab) != slab) continue;
                if (!(uv_overlap_area(*a.uv, *b.uv) > kUvOverlapAreaThreshold)) continue;
                ++count_;
                if (keptHere < keep_) {
                    leading_.push_back({a, b});
                    ++keptHere;
                }
            }
        }
        if (leading_.size() > keep_) trim();
    }

    UvOverlapSearch result() {
        trim();
        UvOverlapSearch out;
        out.count = count_;
        out.leading.reserve(leading_.size());
        for (const FoundPair& p : leading_) out.leading.push_back({p.a.triangle, p.b.triangle});
        return out;
    }

private:
    void trim() {
        std::sort(leading_.begin(), leading_.end(), pair_before_in_sweep);
        if (leading_.size() > keep_) leading_.resize(keep_);
    }

    size_t keep_;
    uint64_t count_ = 0;
    std::vector<FoundPair> leading_;
};

}  // namespace

UvOverlapSearch find_uv_overlaps(const Model& model, uint32_t set, std::vector<UvCandidate> candidates,
                                 size_t keep) {
    const SlabGrid grid(slab_count(candidates));
    const std::vector<size_t> start = group_by_first_slab(candidates, grid);
    PairSearch search(keep);

    std::vector<SlabEntry> carried, list;
    for (uint32_t s = 0; s < grid.count(); ++s) {
        // The slab's own group in sweep order, merged with the candidates carried over from below.
        const auto groupBegin = candidates.begin() + static_cast<std::ptrdiff_t>(start[s]);
        const auto groupEnd = candidates.begin() + static_cast<std::ptrdiff_t>(start[s + 1]);
        std::sort(groupBegin, groupEnd, [](const UvCandidate& a, const UvCandidate& b) {
            const uint32_t ka = total_order_key(a.minU), kb = total_order_key(b.minU);
            return ka != kb ? ka < kb : a.triangle < b.triangle;
        });
        list.clear();
        auto carriedNext = carried.begin();
        for (auto own = groupBegin; own != groupEnd; ++own) {
            const SlabEntry entry{own->minU, own->minV, own->maxU, own->maxV, own->triangle,
                                  model.triangles[own->triangle].uvs.find(set), total_order_key(own->minU), s,
                                  grid.last(own->maxV)};
            while (carriedNext != carried.end() && before_in_sweep(*carriedNext, entry)) list.push_back(*carriedNext++);
            list.push_back(entry);
        }
        list.insert(list.end(), carriedNext, carried.end());
        search.sweep_slab(list, s);
        carried.clear();
        for (const SlabEntry& e : list)
            if (e.lastSlab > s) carried.push_back(e);
    }
    return search.result();
}

}  // namespace veko
