#pragma once
// Writing a material's map files: RGBA maps with their record and result.json, grey maps.

#include <cstdint>
#include <span>
#include <string>

#include "bake/map_encoders.hpp"
#include "bake/margin_index.hpp"
#include "job/job_result.hpp"
#include "job/options.hpp"
#include "support/result.hpp"

namespace veko {

// Quantises `values` through `nearest` (16 bits when `bits` is 16, else dithered 8 bits) and saves the grey
// PNG at `path`. Records nothing. Fails with "灰度 Mesh Map 尺寸错误" or the PNG saver's text.
Status save_gray_map(const std::string& path, uint32_t resolution, uint8_t bits, const NearestCoveredIndex& nearest,
                     std::span<const float> values, float background);

// Saves `image` as {output}/{stem}_{kind}.png, appends its MaterialArtifact to result.files and rewrites
// {output}/result.json. Fails with "Mesh Map 图像尺寸错误" (nothing written or recorded), the PNG saver's
// text (nothing recorded) or the JSON writer's text (the artifact stays recorded).
Status save_mesh_map(const Options& options, JobResult& result, uint64_t material, const std::string& stem,
                     const std::string& kind, RgbaMap image);

}  // namespace veko
