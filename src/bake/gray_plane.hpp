#pragma once
// The 16-bit grey plane in the byte form the PNG saver takes (little-endian samples), quantised straight
// into it. Internal to the map savers.

#include <cstdint>
#include <span>
#include <vector>

#include "bake/margin_index.hpp"

namespace veko {

std::vector<uint8_t> quantize_gray16_bytes(const NearestCoveredIndex& nearest, std::span<const float> values,
                                           float background);

}  // namespace veko
