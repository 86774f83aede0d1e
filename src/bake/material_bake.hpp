#pragma once
// The bake of one material: every selected map in the fixed order, each file recorded as soon as it exists.

#include <cstdint>
#include <optional>
#include <string>

#include "job/bake_sink.hpp"
#include "bake/triangle_components.hpp"
#include "denoise/denoiser.hpp"
#include "gpu/gpu_context.hpp"
#include "job/job_result.hpp"
#include "job/options.hpp"
#include "model/model.hpp"
#include "support/result.hpp"

namespace veko {

// What the job driver hands bake_material for one material; references are the driver's.
struct MaterialBakeContext {
    const BakeSink& sink;
    std::string label;           // "材质 {m} · {name}"
    uint64_t material = 0;       // m, the position in the model's materials
    uint64_t materialIndex = 0;  // position of m in the job's materials list
    uint64_t materialTotal = 0;
    uint64_t mapTotal = 0;
    const Model& model;
    uint32_t uvChannel = 0;
    const Options& options;
    const TriangleComponents* connectivity = nullptr;  // present exactly when curvature is selected
    JobResult& result;
    std::string stem;
    bool reportValid = true;
    uint64_t reportDefects = 0;
    std::optional<GpuContext>& gpu;  // the job's ray-query context, created by the first traced map
    float aoDistance = 0.0f;
    const DenoiserLibrary* denoiser = nullptr;
};

// Bakes the material's selected maps. On failure the maps written so far stay on disk and listed.
Status bake_material(const MaterialBakeContext& context);

// The shared-UV warning when shared pixels are at least 1024 and at least 5 % of the covered ones.
std::optional<std::string> shared_uv_warning(const std::string& label, const Options& options, uint64_t shared_pixels,
                                             uint64_t covered_pixels);

// Per-axis extent of the position map: max(maximum − minimum, 1e-12), NaN giving 1e-12.
Vec3 position_extent(const Bounds& bounds);

}  // namespace veko
