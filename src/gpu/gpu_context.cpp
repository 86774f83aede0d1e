/*
 * Checks a triangle soup against an adapter's memory before anything is allocated, then builds the
 * scene into a GpuContext. create_gpu_context validates the mesh, enumerates adapters afresh and
 * selects one by ordinal. It then runs the upload and structure checks against that adapter's
 * availableBytes and only after both builds the RayScene. The per-call pass size comes from the
 * same estimate.
 */
#include "gpu/gpu_context.hpp"

#include <algorithm>
#include <utility>

#include "gpu/device/cpu_adapter.hpp"
#include "gpu/gpu_adapter.hpp"

namespace veko {

namespace {

constexpr uint64_t kReserveBytes = 33'554'432;  // 32 MiB kept free beside the triangle data
constexpr uint64_t kMiB = uint64_t{1} << 20;

// 80 % of the available bytes, the quotient truncated.
uint64_t usable_bytes(uint64_t available_bytes) { return available_bytes * 8 / 10; }

}  // namespace

std::string gpu_error_text(const gpu_device::PlatformError& error) {
    return "GPU/D3D12: " + gpu_device::platform_error_text(error);
}

Status check_upload_budget(uint64_t vertices, uint64_t available_bytes) {
    // The 2^32 test comes first, which keeps vertices × 48 from overflowing. Example: 1 GiB
    // available leaves 858993459 bytes usable, and after the 32 MiB reserve up to 17196646
    // vertices pass.
    if (vertices >= (uint64_t{1} << 32) || vertices * 48 + kReserveBytes > usable_bytes(available_bytes)) {
        return fail("显存预算不足，无法上传所选几何；未降低烘焙质量");
    }
    return {};
}

// Example: 1,000,000 triangles over 3,000,000 vertices give 36,000,000 + 4,000,000 + 96,004,096 +
// 112,004,096 + 33,554,432 = 281,562,624 bytes, reported as 268 MiB.
uint64_t structure_estimate(uint64_t vertices, uint64_t triangles, uint64_t structure_bytes, uint64_t scratch_bytes) {
    return vertices * 12 + triangles * 4 + structure_bytes + scratch_bytes + kReserveBytes;
}

Status check_structure_budget(uint64_t estimate, uint64_t structure_bytes, uint64_t available_bytes) {
    // A zero structure size is refused whatever the budget. Both figures in the message are
    // truncated to whole MiB.
    if (structure_bytes == 0 || estimate > usable_bytes(available_bytes)) {
        return fail("显存不足：加速结构及缓冲区预计需要 " + std::to_string(estimate / kMiB) + " MiB，可用预算 " +
                    std::to_string(available_bytes / kMiB) + " MiB");
    }
    return {};
}

uint64_t max_surfaces_per_call(uint64_t available_bytes, uint64_t estimate) {
    // Unlike the checks, this uses all available bytes. 2 GiB minus a 281,562,624-byte estimate
    // gives 14,577,508 after dividing by 128, capped at 16384. An estimate at or above the budget
    // still allows 256.
    const uint64_t left = available_bytes > estimate ? available_bytes - estimate : 0;
    return std::min<uint64_t>(std::max<uint64_t>(left / 128, 256), 16384);
}

Result<GpuContext> create_gpu_context(const gpu_device::AdapterSource& source, uint32_t device,
                                      std::span<const Vec3> positions, std::span<const uint32_t> triangle_objects,
                                      bool selfOnly) {
    const uint64_t vertices = positions.size();
    const uint64_t triangles = triangle_objects.size();
    // An empty mesh, or a count that is not three positions per triangle, is refused before any
    // adapter is touched.
    if (vertices == 0 || vertices != 3 * triangles) return fail("无效三角网格");

    auto adapters = enumerate_gpu_adapters(source);
    if (!adapters) return adapters.failure();
    const auto adapter = select_adapter(std::move(adapters.value()), device);
    if (!adapter) return fail("所选 GPU 不存在");
    if (!adapter->supported) return fail(adapter->reason);

    if (auto upload = check_upload_budget(vertices, adapter->availableBytes); !upload) return upload.failure();

    const uint64_t structure_bytes = gpu_device::RayScene::structure_bytes_estimate(triangles);
    const uint64_t scratch_bytes = gpu_device::RayScene::scratch_bytes_estimate(triangles);
    const uint64_t estimate = structure_estimate(vertices, triangles, structure_bytes, scratch_bytes);
    if (auto fits = check_structure_budget(estimate, structure_bytes, adapter->availableBytes); !fits) {
        return fits.failure();
    }

    auto scene = gpu_device::RayScene::build(positions);
    if (const auto* error = std::get_if<gpu_device::PlatformError>(&scene)) return fail(gpu_error_text(*error));

    // Geometry built for own-object queries is marked not opaque, so unfiltered traces on it
    // return 0.
    GpuContext context{std::get<gpu_device::RayScene>(std::move(scene)),
                       std::vector<uint32_t>(triangle_objects.begin(), triangle_objects.end()), !selfOnly};
    context.max_surfaces_per_call = max_surfaces_per_call(adapter->availableBytes, estimate);
    // Starts peak_device_bytes at the most the build held at once.
    update_peak_device_bytes(context);
    return context;
}

Result<GpuContext> create_gpu_context(uint32_t device, std::span<const Vec3> positions,
                                      std::span<const uint32_t> triangle_objects, bool selfOnly) {
    return create_gpu_context(gpu_device::cpu_adapter_source(), device, positions, triangle_objects, selfOnly);
}

void update_peak_device_bytes(GpuContext& context) {
    context.peak_device_bytes = std::max(context.peak_device_bytes, context.scene.peak_bytes());
}

}  // namespace veko
