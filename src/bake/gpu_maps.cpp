/*
 * Bakes one material's two ray-traced maps, ambient occlusion and thickness. Both use
 * trace_values, which lazily builds the shared GPU context through ensure_gpu_context. It then
 * dispatches the covered surfaces in chunks no larger than the context's per-call limit and turns
 * the per-surface hit sums into one float per pixel. bake_ao_map can denoise, then adjusts and
 * saves "ao", plus "ao_unique" when a mask is given. bake_thickness_map adjusts and saves
 * "thickness", plus "thickness_unique" with a mask. save_and_record writes each file and records
 * it in the job result.
 */
#include "bake/gpu_maps.hpp"

#include <algorithm>
#include <cmath>

#include "job/cancel_check.hpp"
#include "job/map_kinds.hpp"
#include "bake/gpu_value_maps.hpp"
#include "bake/map_files.hpp"
#include "bake/pass_progress.hpp"
#include "bake/result_file.hpp"
#include "gpu/gpu_adapter.hpp"
#include "gpu/hit_passes.hpp"
#include "support/path_text.hpp"

namespace veko {
namespace {

using Clock = PassProgress::Clock;

// Takes the job id, output sink and material and map counters from the context, so callers pass
// only the fields that change per event.
void map_event(const MaterialBakeContext& ctx, uint64_t map_index, std::string phase, std::string_view stage,
               std::string_view map, double fraction, std::optional<uint64_t> block_size) {
    emit_progress(ctx.sink.jobId, std::move(phase), stage, map, ctx.material, ctx.materialIndex, ctx.materialTotal,
                  map_index, ctx.mapTotal, fraction, block_size, ctx.sink.out);
}

// What sets the two traced passes apart.
struct PassKind {
    // True selects the AO dispatch and the 1 − h/rays formula; false selects the thickness
    // dispatch and h / (rays · 65535).
    bool ambient = true;
    uint32_t rays = 0;
    float distance = 0.0f;
    std::string_view stage;  // also the map name
    std::string phase;       // suffix after the label
    // Multiplies the pass's chunk fraction so tracing progress stays below the stage's later
    // events (0.84 for AO, 0.92 for thickness).
    double scale = 0.0;
};

using HitPass = Result<std::vector<uint32_t>> (*)(GpuContext&, std::span<const Surface>, uint32_t, float, float, bool,
                                                  const CancelTest&);

// The traced pass: values from the hit sums of every surface, sent in chunks the context can take.
Result<std::vector<float>> trace_values(const MaterialBakeContext& ctx, const MaterialRaster& raster,
                                        uint64_t map_index, const PassKind& kind) {
    if (Status s = ensure_gpu_context(ctx, kind.stage, map_index); !s) return s.failure();
    GpuContext& gpu = *ctx.gpu;
    const Options& o = ctx.options;
    // The 64-bit product avoids 32-bit overflow at large resolutions. Pixels no surface reaches
    // keep the background: 1 (unoccluded) for AO, 0 for thickness.
    std::vector<float> values(uint64_t{o.resolution} * o.resolution, kind.ambient ? 1.0f : 0.0f);
    const uint64_t cap = gpu.max_surfaces_per_call;
    const float bias = ray_bias(ctx.model.bounds, kind.distance);
    const HitPass pass = kind.ambient ? &dispatch_ao_hits : &dispatch_thickness_hits;
    // Passed to every dispatch so a cancel file can stop a chunk in progress.
    const CancelTest cancelled = cancel_file_test(o.cancelPath);
    const float rays = static_cast<float>(kind.rays);
    const std::span<const Surface> surfaces(raster.surfaces);
    const uint64_t covered = surfaces.size();

    PassProgress progress{covered, Clock::now(), std::nullopt};
    uint64_t done = 0;
    while (done < covered) {
        // A cap of 0 is treated as 1 so the loop always advances. Example: 10000 surfaces with cap
        // 4096 go as 4096, 4096 and 1808.
        const uint64_t count = std::min(covered - done, std::max<uint64_t>(cap, 1));
        const auto chunk = surfaces.subspan(done, count);
        auto sums = pass(gpu, chunk, kind.rays, kind.distance, bias, o.selfOnly, cancelled);
        if (!sums) return sums.failure();
        // Keeps the largest device-memory peak seen across all chunks and maps.
        ctx.result.peakDeviceBytes = std::max(ctx.result.peakDeviceBytes, gpu.peak_device_bytes);
        // Reads only as many sums as both the chunk and the returned vector hold.
        for (size_t k = 0; k < chunk.size() && k < sums->size(); ++k) {
            const float h = static_cast<float>((*sums)[k]);
            const uint32_t pixel = chunk[k].pixel;
            if (pixel >= values.size()) continue;
            // AO is the share of rays that found no hit: 16 rays with 4 hits give 1 − 4/16 = 0.75.
            // Thickness reaches 1 when the sum is 65535 per ray.
            values[pixel] = kind.ambient ? 1.0f - h / rays : h / (rays * 65535.0f);
        }
        done += count;
        // An event is sent only for chunks where after_chunk yields a fraction; the cap is
        // reported as the block size.
        if (const auto fraction = progress.after_chunk(done, Clock::now())) {
            map_event(ctx, map_index, ctx.label + " · " + kind.phase, kind.stage, kind.stage, *fraction * kind.scale,
                      cap);
        }
    }
    return values;
}

Status save_and_record(const MaterialBakeContext& ctx, const NearestCoveredIndex& nearest, const std::string& kind,
                       std::span<const float> values, float background) {
    const Options& o = ctx.options;
    const std::string path = join_path(o.output, map_file_name(ctx.stem, kind));
    if (Status s = save_gray_map(path, o.resolution, o.bits, nearest, values, background); !s) return s;
    return record_material_file(o, ctx.result, MaterialArtifact{ctx.material, kind, path});
}

}  // namespace

float ray_bias(const Bounds& bounds, float distance) {
    const float ex = bounds.max[0] - bounds.min[0];
    const float ey = bounds.max[1] - bounds.min[1];
    const float ez = bounds.max[2] - bounds.min[2];
    const float diagonal = std::sqrt(ex * ex + ey * ey + ez * ez);
    const float scaled = diagonal * 1e-5f;
    // std::max would return NaN for a NaN first argument, hence the explicit fallback to 1e−7.
    const float floor = std::isnan(scaled) ? 1e-7f : std::max(scaled, 1e-7f);
    // The bias is the smaller of 1 % of the ray distance and 1e−5 of the bounds' diagonal (never
    // below 1e−7). Example: diagonal 10 and distance 2 give min(0.02, 1e−4) = 1e−4.
    return std::min(distance * 0.01f, floor);
}

Status ensure_gpu_context(const MaterialBakeContext& ctx, std::string_view map, uint64_t map_index) {
    // The context is built once per bake context; every later map of the material reuses it.
    if (ctx.gpu) return {};
    map_event(ctx, map_index, "构建 GPU 加速结构", "prepare_gpu", map, 0.0, std::nullopt);
    const Options& o = ctx.options;
    const std::vector<size_t> triangles = select_object_triangles(ctx.model, o.objects);
    const std::vector<Vec3> positions = collect_triangle_positions(ctx.model, triangles);
    const std::vector<uint32_t> objects = collect_triangle_objects(ctx.model, triangles);
    auto created = create_gpu_context(o.device, positions, objects, o.selfOnly);
    if (!created) return created.failure();
    ctx.gpu.emplace(std::move(*created));
    // deviceUsed is filled only once. If adapter enumeration or selection fails, it stays empty
    // without failing the bake.
    if (!ctx.result.deviceUsed) {
        if (auto adapters = enumerate_gpu_adapters()) {
            if (auto adapter = select_adapter(std::move(*adapters), o.device)) ctx.result.deviceUsed = adapter->name;
        }
    }
    if (!ctx.gpu) return fail("GPU 加速结构未初始化");
    return {};
}

Status bake_ao_map(const MaterialBakeContext& ctx, const MaterialRaster& raster,
                   const std::optional<std::vector<uint8_t>>& mask, const NearestCoveredIndex& nearest,
                   uint64_t map_index) {
    const Options& o = ctx.options;
    const PassKind kind{true, o.samples, ctx.aoDistance, "ao", "GPU AO", 0.84};
    auto traced = trace_values(ctx, raster, map_index, kind);
    if (!traced) return traced.failure();
    std::vector<float>& ao = *traced;
    const uint64_t cap = ctx.gpu->max_surfaces_per_call;
    map_event(ctx, map_index, ctx.label + " · GPU AO", "ao", "ao", 0.84, cap);

    std::optional<std::vector<float>> unique;
    // The unique map is cut from the raw traced AO with background 1, before any denoise or
    // adjustment, and is then processed alongside the main map.
    if (mask) unique = mask_shared_values(ao, *mask, 1.0f);

    if (o.denoise) {
        map_event(ctx, map_index, ctx.label + " · AI 降噪", "denoise", "ao", 0.88, std::nullopt);
        if (!ctx.denoiser) return fail("已启用 AI 降噪但缺少降噪组件目录");
        // Margin pixels take their sources' values before each denoise, so the denoiser does not
        // see background values there.
        fill_margin_values(ao, nearest);
        if (Status s = denoise_scalar_map(*ctx.denoiser, ao, o.resolution, o.resolution); !s) return s;
        if (unique) {
            // A cancel is checked between the two denoise passes, so a cancelled job skips the
            // second one.
            if (cancel_requested(o.cancelPath)) return fail("任务已取消");
            map_event(ctx, map_index, ctx.label + " · 可靠区域 AO 降噪", "denoise", "ao_unique", 0.9, std::nullopt);
            fill_margin_values(*unique, nearest);
            if (Status s = denoise_scalar_map(*ctx.denoiser, *unique, o.resolution, o.resolution); !s) return s;
            mask_shared_ao(*unique, *mask);
        }
    }

    // Unset strength and contrast default to 1, and the same pair is applied to both maps.
    const float strength = o.aoStrength.value_or(1.0f);
    const float contrast = o.aoContrast.value_or(1.0f);
    adjust_ao_values(ao, strength, contrast);
    if (unique) adjust_ao_values(*unique, strength, contrast);

    map_event(ctx, map_index, ctx.label + " · 保存 AO", "save", "ao", 0.94, std::nullopt);
    // "ao" is saved first; if it fails, "ao_unique" is never written.
    if (Status s = save_and_record(ctx, nearest, "ao", ao, 1.0f); !s) return s;
    if (!unique) return {};
    return save_and_record(ctx, nearest, "ao_unique", *unique, 1.0f);
}

Status bake_thickness_map(const MaterialBakeContext& ctx, const MaterialRaster& raster,
                          const std::optional<std::vector<uint8_t>>& mask, const NearestCoveredIndex& nearest,
                          uint64_t map_index) {
    const Options& o = ctx.options;
    // Thickness falls back to the AO sample count, but traces to o.distance instead of the AO
    // distance.
    const PassKind kind{false, o.thicknessSamples.value_or(o.samples), o.distance, "thickness", "GPU 厚度", 0.92};
    auto traced = trace_values(ctx, raster, map_index, kind);
    if (!traced) return traced.failure();
    std::vector<float>& thickness = *traced;
    map_event(ctx, map_index, ctx.label + " · 保存厚度", "save", "thickness", 0.94, ctx.gpu->max_surfaces_per_call);
    adjust_thickness_values(thickness, o.thicknessStrength.value_or(1.0f), o.thicknessContrast.value_or(1.0f));
    if (Status s = save_and_record(ctx, nearest, "thickness", thickness, 0.0f); !s) return s;
    if (!mask) return {};
    // Unlike AO, the unique thickness map is cut after adjustment, so it inherits the adjusted
    // values.
    return save_and_record(ctx, nearest, "thickness_unique", mask_shared_values(thickness, *mask, 0.0f), 0.0f);
}

}  // namespace veko
