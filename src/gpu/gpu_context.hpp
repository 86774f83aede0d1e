#pragma once
// Everything the hit-count kernel needs for one triangle set on one adapter: the ray-query device's
// scene over the triangles and the object id of each triangle.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gpu/device/adapter_source.hpp"
#include "gpu/device/ray_scene.hpp"
#include "model/model.hpp"
#include "support/result.hpp"

namespace veko {

struct GpuContext {
    gpu_device::RayScene scene;
    std::vector<uint32_t> triangle_objects;  // indexed by triangle (primitive) number
    bool opaque_geometry = true;             // false when built for own-object queries
    uint64_t peak_device_bytes = 0;          // most bytes the device has held
    uint64_t max_surfaces_per_call = 0;      // most samples one pass may take
};

// Builds the context over a non-indexed triangle soup (three positions per triangle, one object id per
// triangle) on the adapter whose index is `device`, after the two memory checks.
Result<GpuContext> create_gpu_context(uint32_t device, std::span<const Vec3> positions,
                                      std::span<const uint32_t> triangle_objects, bool selfOnly);
// The same with the adapters of `source` (tests script them).
Result<GpuContext> create_gpu_context(const gpu_device::AdapterSource& source, uint32_t device,
                                      std::span<const Vec3> positions, std::span<const uint32_t> triangle_objects,
                                      bool selfOnly);

// Raises peak_device_bytes to what the device holds now.
void update_peak_device_bytes(GpuContext& context);

// "GPU/D3D12: {}" with the device's error text.
std::string gpu_error_text(const gpu_device::PlatformError& error);

// The memory checks and the pass size, over 64-bit unsigned integers.
Status check_upload_budget(uint64_t vertices, uint64_t available_bytes);
// E = V × 12 + T × 4 + R + S + 32 MiB, where R and S are the structure and its build's working memory.
uint64_t structure_estimate(uint64_t vertices, uint64_t triangles, uint64_t structure_bytes, uint64_t scratch_bytes);
Status check_structure_budget(uint64_t estimate, uint64_t structure_bytes, uint64_t available_bytes);
uint64_t max_surfaces_per_call(uint64_t available_bytes, uint64_t estimate);

}  // namespace veko
