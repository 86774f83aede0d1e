#pragma once
// When the smoke test passes: a quarter of the rays meet the triangle above the sample, and none of them
// meets the sample's own triangle, which lies inside the bias.

#include <cstdint>

namespace veko {

inline constexpr uint32_t kSmokeRays = 128;

inline bool smoke_counts_pass(uint32_t mutual_hits, uint32_t self_hits) {
    return mutual_hits >= kSmokeRays / 4 && self_hits == 0;
}

}  // namespace veko
