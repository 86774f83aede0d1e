#pragma once
// The curvature map of one material, estimated in texture space: every covered texel compares its normal
// and position with those of its up to eight neighbours (wrapping at the image borders), taking only
// neighbours of the same object and, when given, the same edge-connected component. 0.5 is flat, above is
// convex, below is concave.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bake/map_encoders.hpp"
#include "bake/margin_index.hpp"
#include "model/surface.hpp"

namespace veko {

struct CurvatureInput {
    std::span<const Surface> surfaces;
    const NearestCoveredIndex& nearest;
    uint64_t pixelCount = 0;  // resolution²
    uint32_t resolution = 0;
    std::optional<std::span<const uint8_t>> mask;         // one byte per pixel; only 255 counts
    std::optional<std::span<const uint64_t>> components;  // one entry per surface
};

// One float per pixel: the estimate on covered pixels, their source's on margin pixels, 0.5 elsewhere.
std::vector<float> compute_curvature_map(const CurvatureInput& input);

// The map with the convex strength applied above 0.5 and the concave strength below, clamped to 0…1 and
// quantised to grey RGBA (alpha at maximum): 16-bit when `bits` is 16, else 8-bit, without dithering.
RgbaMap encode_curvature_map(const CurvatureInput& input, float convex_strength, float concave_strength,
                             uint8_t bits);

// Stable ascending insertion sort (the values are never NaN).
void sort_f64_ascending(std::span<double> values);

}  // namespace veko
