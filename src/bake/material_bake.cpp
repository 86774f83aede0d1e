/*
 * Bakes one material's maps. It rasterises the material's UVs, records the coverage, then walks
 * the map table in order, skipping unselected kinds. The UV wireframe is saved straight from the
 * raster. Every other map uses one SurfaceMaps: the margin index, the optional uniqueness mask and
 * the UV warnings, built once just before the first such map. Each file is saved and then
 * recorded. The mask image is written after all maps, and a completion event ends the run.
 */
#include "bake/material_bake.hpp"

#include <cstring>
#include <optional>
#include <vector>

#include "bake/bake_manifest.hpp"
#include "job/cancel_check.hpp"
#include "job/events.hpp"
#include "bake/curvature_map.hpp"
#include "bake/fresh_buffer.hpp"
#include "bake/gpu_maps.hpp"
#include "support/path_text.hpp"
#include "bake/map_encoders.hpp"
#include "bake/map_files.hpp"
#include "bake/margin_index.hpp"
#include "bake/material_colors.hpp"
#include "bake/result_file.hpp"
#include "bake/uv_raster.hpp"
#include "io/atomic_file.hpp"
#include "job/map_kinds.hpp"

namespace veko {
namespace {

// One material's state while its maps are baked.
struct MaterialRun {
    const MaterialBakeContext& ctx;
    // The map's position among the job's map count for progress events. It goes up only after a
    // selected map bakes successfully.
    uint64_t mapIndex = 0;

    // The phase text is the material label plus the suffix; every other field comes from the
    // context, with the current mapIndex.
    void event(const std::string& phase_suffix, std::string_view stage, std::string_view map, double fraction) const {
        emit_progress(ctx.sink.jobId, ctx.label + " · " + phase_suffix, stage, map, ctx.material, ctx.materialIndex,
                      ctx.materialTotal, mapIndex, ctx.mapTotal, fraction, std::nullopt, ctx.sink.out);
    }

    std::string file_path(std::string_view kind) const {
        return join_path(ctx.options.output, map_file_name(ctx.stem, kind));
    }

    // Saves an 8-bit image of the material and records it.
    Status save_and_record(std::string_view kind, Image image) const {
        const std::string path = file_path(kind);
        // The file is listed only once it is saved, so a failed save returns without recording
        // anything.
        if (Status saved = save_png_atomic(path, std::move(image)); !saved) return saved;
        return record_material_file(ctx.options, ctx.result, MaterialArtifact{ctx.material, std::string(kind), path});
    }

    Image square_image(PixelLayout layout, std::vector<uint8_t> bytes) const {
        const uint32_t r = ctx.options.resolution;
        return Image{r, r, layout, 8, std::move(bytes)};
    }

    uint64_t pixel_count() const { return uint64_t{ctx.options.resolution} * ctx.options.resolution; }

    // Every pixel with a source gets `color`, every other pixel (0, 0, 0, 0).
    std::vector<uint8_t> fill_sourced(const NearestCoveredIndex& nearest, const std::array<uint8_t, 4>& color) const {
        // Starting from zeros leaves every background pixel, those without a source, transparent
        // black.
        std::vector<uint8_t> bytes = filled_buffer<uint8_t>(nearest.size() * 4, 0);
        uint8_t* out = bytes.data();
        for (size_t p = 0; p < nearest.size(); ++p) {
            if (nearest[p] != kNoCoveredPixel) std::memcpy(out + p * 4, color.data(), 4);
        }
        return bytes;
    }

    // An RGBA map and, with a mask, its unique variant, saved through save_mesh_map.
    Status save_with_unique(const std::string& kind, RgbaMap image, const NearestCoveredIndex& nearest,
                            const std::optional<std::vector<uint8_t>>& mask, const std::array<uint8_t, 4>& neutral8,
                            const std::array<uint16_t, 4>& neutral16) const {
        std::optional<RgbaMap> unique;
        // The unique variant is derived before the image is moved into save_mesh_map, because it
        // reads that image.
        if (mask) unique = mask_unique_pixels(image, nearest, *mask, neutral8, neutral16);
        if (Status s = save_mesh_map(ctx.options, ctx.result, ctx.material, ctx.stem, kind, std::move(image)); !s) {
            return s;
        }
        // Without a mask only the plain map is written.
        if (!unique) return {};
        return save_mesh_map(ctx.options, ctx.result, ctx.material, ctx.stem, unique_kind(kind), std::move(*unique));
    }
};

}  // namespace

std::optional<std::string> shared_uv_warning(const std::string& label, const Options& o, uint64_t shared_pixels,
                                             uint64_t covered_pixels) {
    // Example: 1024 shared of 20480 covered gives 1024·20 = 20480, which is not below 20480, so a
    // 5 % warning follows. 1000 shared pixels never warn. The guard below avoids dividing by zero
    // when nothing is covered.
    if (shared_pixels < 1024 || shared_pixels * 20 < covered_pixels) return std::nullopt;
    const uint64_t percentage = shared_pixels * 100 / (covered_pixels > 0 ? covered_pixels : 1);
    std::string names;
    // Only the selected geometry maps are named, joined with "/": AO and thickness give "AO/厚度".
    // With none selected, the hint points to the mask alone.
    for (const auto& [selected, name] : {std::pair{o.ao, "AO"}, std::pair{o.curvature, "曲率"},
                                         std::pair{o.thickness, "厚度"}}) {
        if (!selected) continue;
        if (!names.empty()) names += "/";
        names += name;
    }
    const std::string hint = names.empty() ? std::string("请使用附带的 UV 唯一映射蒙版限制几何图的作用范围")
                                           : "请使用 UV 唯一映射蒙版，或直接使用附带的可靠区域" + names + "图";
    return label + "：" + std::to_string(percentage) +
           "% 的 UV 像素被多个面共用；原生 UV 保持不变，AO/厚度/位置等数据图在这些区域只能表示其中一个面。" + hint;
}

Vec3 position_extent(const Bounds& bounds) {
    Vec3 extent{};
    for (int axis = 0; axis < 3; ++axis) {
        const float d = bounds.max[axis] - bounds.min[axis];
        // The comparison is false for NaN as well as for a flat or inverted axis, so every extent
        // stays positive.
        extent[axis] = d > 1e-12f ? d : 1e-12f;
    }
    return extent;
}

namespace {

// The maps drawn from the rasterised surface samples share the margin index, the uniqueness mask and the
// warnings about the source UVs; they are made once, right before the first such map.
struct SurfaceMaps {
    std::optional<std::vector<uint8_t>> mask;  // present when a unique variant is due and pixels are shared
    NearestCoveredIndex nearest;
};

Result<SurfaceMaps> prepare_surface_maps(const MaterialBakeContext& ctx, const MaterialRaster& raster) {
    const Options& o = ctx.options;
    const uint64_t covered_pixels = raster.surfaces.size();
    SurfaceMaps maps;
    // The mask exists only when a unique kind is selected and some pixels are shared. Without it,
    // no unique variant and no mask file are written.
    if (any_unique_kind(o) && raster.sharedPixels > 0) {
        maps.mask = build_unique_mask(raster.covered, raster.shared);
        if (auto warning = shared_uv_warning(ctx.label, o, raster.sharedPixels, covered_pixels)) {
            ctx.result.warnings.push_back(std::move(*warning));
        }
    }
    // The warnings are pushed before the coverage check, so they stay in the result even when this
    // material then fails.
    if (!ctx.reportValid) {
        ctx.result.warnings.push_back(ctx.label + "：源 UV 有 " + std::to_string(ctx.reportDefects) +
                                      " 处缺陷（缺失/坐标无效或过大），已按原样烘焙，问题区域可能出现空洞");
    }
    // An empty coverage fails before the index is built.
    if (covered_pixels == 0) return fail("所选材质没有像素覆盖");
    // A single index per material, shared by every surface-sampled map.
    maps.nearest = build_nearest_covered_index(raster.covered, o.resolution, o.margin);
    return maps;
}

Status bake_uv_wireframe(const MaterialRun& run, MaterialRaster& raster) {
    run.event("UV 线框", "mesh_map", "uv", 0.1);
    // An absent wireframe fails here too, as does one smaller than resolution² RGBA bytes.
    if (!raster.wireframe || raster.wireframe->size() < run.pixel_count() * 4) return fail("UV 图像尺寸错误");
    return run.save_and_record("uv", run.square_image(PixelLayout::Rgba, std::move(*raster.wireframe)));
}

Status bake_material_id(const MaterialRun& run, const SurfaceMaps& maps) {
    run.event("材质 ID", "mesh_map", "id", 0.1);
    std::vector<uint8_t> bytes = run.fill_sourced(maps.nearest, material_color(run.ctx.material));
    if (bytes.size() < run.pixel_count() * 4) return fail("ID 图像尺寸错误");
    return run.save_and_record("id", run.square_image(PixelLayout::Rgba, std::move(bytes)));
}

// The mesh is its own source, so the tangent-space normal map is flat.
Status bake_tangent_normal(const MaterialRun& run, const SurfaceMaps& maps) {
    run.event("切线空间法线", "mesh_map", "normal", 0.1);
    // The standard 8-bit encoding of the unperturbed tangent-space normal (0, 0, 1), on covered
    // and margin pixels.
    std::vector<uint8_t> bytes = run.fill_sourced(maps.nearest, {128, 128, 255, 255});
    if (bytes.size() < run.pixel_count() * 4) return fail("Mesh Map 图像尺寸错误");
    return run.save_and_record("normal", run.square_image(PixelLayout::Rgba, std::move(bytes)));
}

Status bake_world_normal(const MaterialRun& run, const MaterialRaster& raster, const SurfaceMaps& maps) {
    run.event("世界空间法线", "mesh_map", "world_normal", 0.1);
    RgbaMap image = encode_vector_map(raster.surfaces, maps.nearest, run.ctx.options.bits);
    // The 8-bit and 16-bit neutral colours go to mask_unique_pixels for the unique variant.
    return run.save_with_unique("world_normal", std::move(image), maps.nearest, maps.mask, {128, 128, 255, 0},
                                {32768, 32768, 65535, 0});
}

// Positions normalised to the model's bounds.
Status bake_position(const MaterialRun& run, const MaterialRaster& raster, const SurfaceMaps& maps) {
    run.event("位置", "mesh_map", "position", 0.1);
    const Bounds& bounds = run.ctx.model.bounds;
    RgbaMap image = encode_position_map(raster.surfaces, maps.nearest, bounds.min, position_extent(bounds),
                                        run.ctx.options.bits);
    return run.save_with_unique("position", std::move(image), maps.nearest, maps.mask, {128, 128, 128, 0},
                                {32768, 32768, 32768, 0});
}

// Curvature and, with a mask, its variant over the uniquely covered pixels.
Status bake_curvature(const MaterialRun& run, const MaterialRaster& raster, const SurfaceMaps& maps) {
    const MaterialBakeContext& ctx = run.ctx;
    const Options& o = ctx.options;
    run.event("曲率", "mesh_map", "curvature", 0.1);
    // Components and mask start empty. Components are filled only when the raster carries
    // per-pixel components.
    CurvatureInput input{raster.surfaces, maps.nearest, run.pixel_count(), o.resolution, std::nullopt, std::nullopt};
    if (raster.pixelComponent) input.components = *raster.pixelComponent;
    // Unset strengths default to 1.
    const float convex = o.curvatureConvexStrength.value_or(1.0f);
    const float concave = o.curvatureConcaveStrength.value_or(1.0f);
    if (Status s = save_mesh_map(o, ctx.result, ctx.material, ctx.stem, "curvature",
                                 encode_curvature_map(input, convex, concave, o.bits));
        !s) {
        return s;
    }
    if (!maps.mask) return {};
    // Cancellation is checked between the two encodes. The plain curvature map is already saved
    // and listed.
    if (cancel_requested(o.cancelPath)) return fail("任务已取消");
    run.event("可靠区域曲率", "mesh_map", "curvature_unique", 0.7);
    // The second encode reuses the same input, with only the mask added.
    input.mask = *maps.mask;
    return save_mesh_map(o, ctx.result, ctx.material, ctx.stem, "curvature_unique",
                         encode_curvature_map(input, convex, concave, o.bits));
}

}  // namespace

Status bake_material(const MaterialBakeContext& ctx) {
    const Options& o = ctx.options;
    MaterialRun run{ctx};

    const RasterRequest request{ctx.material, ctx.uvChannel, o.resolution, o.objects, o.uv, ctx.connectivity};
    // The raster's preparation progress is reported as map 0 at fraction 0.
    const RasterCallbacks callbacks{cancel_file_test(o.cancelPath), [&ctx] {
                                        emit_progress(ctx.sink.jobId, ctx.label + " · 准备 UV 像素", "raster", "",
                                                      ctx.material, ctx.materialIndex, ctx.materialTotal, 0,
                                                      ctx.mapTotal, 0.0, std::nullopt, ctx.sink.out);
                                    }};
    auto rastered = rasterize_material(ctx.model, request, callbacks);
    if (!rastered) return rastered.failure();
    MaterialRaster& raster = *rastered;
    // Coverage is recorded before any map, so it survives a later map's failure.
    ctx.result.uvCoverage.push_back(raster_coverage(ctx.material, raster));

    // Every selected map in the table's order; the wireframe comes first and needs no surface samples.
    std::optional<SurfaceMaps> maps;
    for (const MapKind& kind : kMapKinds) {
        if (!selected(o, kind)) continue;
        if (kind.id == MapId::Uv) {
            if (Status s = bake_uv_wireframe(run, raster); !s) return s;
            ++run.mapIndex;
            continue;
        }
        // Lazy preparation: a job that selects only the wireframe never builds the index, and
        // never fails for lack of coverage.
        if (!maps) {
            auto prepared = prepare_surface_maps(ctx, raster);
            if (!prepared) return prepared.failure();
            maps = std::move(*prepared);
        }
        Status s;
        switch (kind.id) {
            // Unreachable, because the UV kind continues above. The case only completes the
            // switch.
            case MapId::Uv: break;
            case MapId::Id: s = bake_material_id(run, *maps); break;
            case MapId::Normal: s = bake_tangent_normal(run, *maps); break;
            case MapId::WorldNormal: s = bake_world_normal(run, raster, *maps); break;
            case MapId::Position: s = bake_position(run, raster, *maps); break;
            case MapId::Curvature: s = bake_curvature(run, raster, *maps); break;
            // AO and thickness take the mask and index separately, with the current map position.
            case MapId::AmbientOcclusion: s = bake_ao_map(ctx, raster, maps->mask, maps->nearest, run.mapIndex); break;
            case MapId::Thickness:
                s = bake_thickness_map(ctx, raster, maps->mask, maps->nearest, run.mapIndex);
                break;
        }
        if (!s) return s;
        ++run.mapIndex;
    }

    // Moving the mask out is possible here because no map reads it after the loop.
    if (maps && maps->mask) {
        if (maps->mask->size() < run.pixel_count()) return fail("UV 唯一映射蒙版尺寸错误");
        Image mask = run.square_image(PixelLayout::Gray, std::move(*maps->mask));
        if (Status s = run.save_and_record(kUniqueMaskKind, std::move(mask)); !s) return s;
    }

    // The completion event names the last map baked.
    run.mapIndex = run.mapIndex == 0 ? 0 : run.mapIndex - 1;
    run.event("已完成", "material_complete", "", 1.0);
    return {};
}

}  // namespace veko
