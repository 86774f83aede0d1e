#pragma once
// The colour of each material in the material ID maps, and material-colors.json.

#include <array>
#include <cstdint>
#include <vector>

#include "model/model.hpp"
#include "support/json_value.hpp"

namespace veko {

// h = (m + 1) × 0x9E3779 in wrapping 32-bit arithmetic; RGBA = (h >> 16, h >> 8, h, 255) bytes.
std::array<uint8_t, 4> material_color(uint64_t material);

// One {"material","name","rgba"} object per entry of `selected`, in order (repetitions repeated); the name
// exactly as the model stores it. Every entry must be below materials.size().
json::Value material_color_rows(const std::vector<uint64_t>& selected, const std::vector<Named>& materials);

}  // namespace veko
