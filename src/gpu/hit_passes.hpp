#pragma once
// The passes of the hit-count kernel: ambient occlusion, thickness and the smoke test's pass, each in
// batches of 64 rays per sample.

#include <cstdint>
#include <span>
#include <vector>

#include "gpu/gpu_context.hpp"
#include "job/cancel_check.hpp"
#include "model/surface.hpp"
#include "support/json_value.hpp"
#include "support/result.hpp"

namespace veko {

// Per sample, the number of the `rays` rays that hit something within (bias, distance) along the
// normal's hemisphere. Ends with "任务已取消" when `cancelled` answers true before a batch.
Result<std::vector<uint32_t>> dispatch_ao_hits(GpuContext& context, std::span<const Surface> surfaces, uint32_t rays,
                                               float distance, float bias, bool selfOnly, const CancelTest& cancelled);
// Per sample, the sum over the rays into the surface that hit of the quantised hit distance (0…65535).
Result<std::vector<uint32_t>> dispatch_thickness_hits(GpuContext& context, std::span<const Surface> surfaces,
                                                      uint32_t rays, float distance, float bias, bool selfOnly,
                                                      const CancelTest& cancelled);
// The ambient-occlusion pass without cancel checks.
Result<std::vector<uint32_t>> dispatch_smoke_hits(GpuContext& context, std::span<const Surface> surfaces,
                                                  uint32_t rays, float distance, float bias, bool selfOnly);

json::Value hit_counts_to_json(const std::vector<uint32_t>& counts);

}  // namespace veko
