#pragma once
// The two traced maps of a material, ambient occlusion and thickness, and the job's ray-query context
// that both share.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "bake/margin_index.hpp"
#include "bake/material_bake.hpp"
#include "bake/uv_raster.hpp"
#include "support/result.hpp"

namespace veko {

// Creates the job's context over every triangle of the selected objects when the slot is empty.
Status ensure_gpu_context(const MaterialBakeContext& context, std::string_view map, uint64_t map_index);

// Traces, post-processes and saves {stem}_ao.png (and {stem}_ao_unique.png with a mask).
Status bake_ao_map(const MaterialBakeContext& context, const MaterialRaster& raster,
                   const std::optional<std::vector<uint8_t>>& mask, const NearestCoveredIndex& nearest,
                   uint64_t map_index);
// Traces, adjusts and saves {stem}_thickness.png (and {stem}_thickness_unique.png with a mask).
Status bake_thickness_map(const MaterialBakeContext& context, const MaterialRaster& raster,
                          const std::optional<std::vector<uint8_t>>& mask, const NearestCoveredIndex& nearest,
                          uint64_t map_index);

// min(distance × 0.01, max(diagonal × 1e-5, 1e-7)) over the bounds' diagonal; a NaN diagonal gives 1e-7.
float ray_bias(const Bounds& bounds, float distance);

}  // namespace veko
