#pragma once
// The overlap pass of the UV check: candidates sorted by their smallest u, the clipped overlap area of two
// triangles, and the search for every overlapping pair in sweep order.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/model.hpp"

namespace veko {

// A checked triangle that may overlap others: finite, inside [0, 1]², not degenerate.
struct UvCandidate {
    uint64_t triangle = 0;  // index in the model's triangles
    UvTriple uv{};
    float minU = 0, minV = 0, maxU = 0, maxV = 0;
};

// Area above which two triangles count as overlapping.
inline constexpr double kUvOverlapAreaThreshold = 1e-10;

// Area of `a` clipped by `b` (either winding), in 64-bit floats. `a` is the triangle earlier in sweep order.
double uv_overlap_area(const UvTriple& a, const UvTriple& b);

// Stable sort by minU ascending under the IEEE total order (-0.0 before +0.0).
void sort_uv_candidates(std::vector<UvCandidate>& candidates);

// An overlapping pair as positions in the sorted candidates, first < second.
struct UvOverlapPair {
    uint32_t first = 0;
    uint32_t second = 0;
    friend bool operator==(const UvOverlapPair&, const UvOverlapPair&) = default;
};

struct UvOverlapSearch {
    uint64_t count = 0;                 // every pair with an overlap area above the threshold
    std::vector<UvOverlapPair> leading;  // the first `keep` of them in sweep order
};

// Every pair (i, j), i before j in sorted order, whose boxes overlap strictly and whose overlap area is above
// the threshold; the pairs come in sweep order: by i, then by j. Exactly the pairs, in exactly the order, of
// the plain sweep that walks each i over the following j while minU(j) < maxU(i).
UvOverlapSearch find_uv_overlaps(const std::vector<UvCandidate>& sorted, size_t keep);

}  // namespace veko
