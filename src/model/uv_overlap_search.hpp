#pragma once
// The overlap pass of the UV check: the search for every overlapping pair of candidates in sweep order.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/model.hpp"

namespace veko {

// A checked triangle that may overlap others: finite, inside [0, 1]², not degenerate. minU is the smallest
// u under the IEEE total order (-0.0 below +0.0).
struct UvCandidate {
    float minU = 0, minV = 0, maxU = 0, maxV = 0;
    uint64_t triangle = 0;  // index in the model's triangles
};

struct UvOverlap {
    uint64_t triangle = 0;       // the candidate earlier in sweep order
    uint64_t otherTriangle = 0;  // the later one
    friend bool operator==(const UvOverlap&, const UvOverlap&) = default;
};

struct UvOverlapSearch {
    uint64_t count = 0;              // every pair with an overlap area above the threshold
    std::vector<UvOverlap> leading;  // the first `keep` of them in sweep order
};

// Sweep order: minU ascending under the IEEE total order, equal minU in model order. The pairs of the
// sweep: for each candidate i in sweep order, each later j while minU(j) < maxU(i), whose v range overlaps
// i's and whose overlap area (of i clipped by j, corners of UV set `set`) is above kUvOverlapAreaThreshold; by i,
// then by j. `candidates` come in model order. The count and the leading pairs are exactly those of that
// plain sweep; the work is not quadratic for many overlapping u ranges or many identical triangles.
UvOverlapSearch find_uv_overlaps(const Model& model, uint32_t set, std::vector<UvCandidate> candidates,
                                 size_t keep);

}  // namespace veko
