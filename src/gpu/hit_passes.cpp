/*
 * Runs the hit-count kernel over every sample in batches of kRaysPerBatch rays and returns the
 * summed counts per sample. A cancel test, when given, is checked before each batch. The three
 * dispatchers differ only in mode and in whether they can be cancelled.
 */
#include "gpu/hit_passes.hpp"

#include <algorithm>
#include <string>

#include "gpu/hit_kernel.hpp"

namespace veko {

namespace {

Result<std::vector<uint32_t>> run_pass(GpuContext& context, std::span<const Surface> surfaces, uint32_t rays,
                                       float distance, float bias, bool selfOnly, HitMode mode,
                                       const CancelTest& cancelled) {
    if (surfaces.empty()) return std::vector<uint32_t>{};
    std::vector<uint32_t> hits(surfaces.size(), 0);
    update_peak_device_bytes(context);
    // Rounds up: 100 rays make two batches, 64 then 36; zero rays make none and leave every count
    // 0.
    const uint32_t batches = rays / kRaysPerBatch + (rays % kRaysPerBatch != 0 ? 1 : 0);
    for (uint32_t b = 0; b < batches; ++b) {
        // A cancel discards the partial sums of earlier batches.
        if (cancelled && cancelled()) return fail("任务已取消");
        HitParams params;
        params.count = static_cast<uint32_t>(surfaces.size());
        // totalSamples stays at rays so every batch draws from the same spiral; with 100 rays the
        // second batch covers k 64…99.
        params.sampleStart = kRaysPerBatch * b;
        params.sampleCount = std::min(rays - kRaysPerBatch * b, kRaysPerBatch);
        params.totalSamples = rays;
        params.distance = distance;
        params.bias = bias;
        params.selfOnly = selfOnly;
        params.mode = mode;
        run_hit_batch(context, surfaces, params, hits);
    }
    return hits;
}

}  // namespace

Result<std::vector<uint32_t>> dispatch_ao_hits(GpuContext& context, std::span<const Surface> surfaces, uint32_t rays,
                                               float distance, float bias, bool selfOnly, const CancelTest& cancelled) {
    return run_pass(context, surfaces, rays, distance, bias, selfOnly, HitMode::AmbientOcclusion, cancelled);
}

Result<std::vector<uint32_t>> dispatch_thickness_hits(GpuContext& context, std::span<const Surface> surfaces,
                                                      uint32_t rays, float distance, float bias, bool selfOnly,
                                                      const CancelTest& cancelled) {
    return run_pass(context, surfaces, rays, distance, bias, selfOnly, HitMode::Thickness, cancelled);
}

Result<std::vector<uint32_t>> dispatch_smoke_hits(GpuContext& context, std::span<const Surface> surfaces,
                                                  uint32_t rays, float distance, float bias, bool selfOnly) {
    // An empty CancelTest makes the cancelled check false, so this pass never stops for
    // cancellation.
    return run_pass(context, surfaces, rays, distance, bias, selfOnly, HitMode::AmbientOcclusion, CancelTest{});
}

json::Value hit_counts_to_json(const std::vector<uint32_t>& counts) {
    json::Array array;
    // One JSON number per sample, in sample order.
    for (const uint32_t count : counts) array.emplace_back(count);
    return json::Value(std::move(array));
}

}  // namespace veko
