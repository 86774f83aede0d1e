#pragma once
// The UV rasteriser: one material's triangles, through one UV set, turned into per-texel surface samples,
// coverage flags, shared-pixel statistics and (when the uv map is selected) the UV wireframe image.
//
// UV addressing repeats: a triangle is drawn once per unit UV tile its UV box touches, shifted into the
// 0–1 texture. Pixel index = row × resolution + column, row 0 at the top (v = 1).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/surface.hpp"
#include "bake/triangle_components.hpp"
#include "job/cancel_check.hpp"
#include "job/job_result.hpp"
#include "model/model.hpp"
#include "support/no_init_allocator.hpp"
#include "support/result.hpp"

namespace veko {

// One bit per pixel in 64-bit words, bit p at word p / 64, bit p % 64 (least significant first).
using PixelBits = std::vector<uint64_t>;

// The per-surface lists grow by whole pieces that workers then fill side by side, so growing them writes
// nothing.
using SurfaceList = std::vector<Surface, NoInitAllocator<Surface>>;
using ComponentList = std::vector<uint64_t, NoInitAllocator<uint64_t>>;

// One material's raster; lives for that material's bake.
struct MaterialRaster {
    SurfaceList surfaces;           // one per covered pixel, in the order the pixels were first covered
    std::vector<uint8_t> covered;   // one byte per pixel: 1 when a surface exists for it
    std::optional<PixelBits> shared;  // created when a pixel is first hit by a second face or tile
    uint64_t sharedPixels = 0;        // set bits of `shared`
    uint64_t sharedSamples = 0;       // hits on already covered pixels, each one counted
    bool sharedSamplesTruncated = false;  // every pixel shared: the counters stopped
    std::optional<ComponentList> pixelComponent;  // per surface, when components were given
    std::optional<std::vector<uint8_t>> wireframe;  // RGBA8, resolution² × 4 bytes, when `uv` is selected
};

// What one material's rasterisation draws.
struct RasterRequest {
    uint64_t material = 0;
    uint32_t uvChannel = 0;           // the UV set the triangles are drawn through
    uint32_t resolution = 0;          // pixels per side
    std::span<const uint64_t> objects;  // only triangles of these objects are drawn
    bool wireframe = false;           // also draw the UV wireframe image
    const TriangleComponents* components = nullptr;  // one entry per model triangle, to fill pixelComponent
};

// How the rasteriser reaches its caller at its checkpoints. `cancelled` is asked at the first checkpoint and
// then at most once a millisecond; true ends the rasterisation with "任务已取消". `progress` is called when
// the rasterisation starts and at a checkpoint once half a second has passed since its last call. Either may
// be empty.
struct RasterCallbacks {
    CancelTest cancelled;
    std::function<void()> progress;
};

// Rasterises the request's triangles of its material. Runs on the oneTBB workers of the calling arena; the
// result does not depend on how many there are. Fails with "任务已取消", "源 UV 坐标过大，无法可靠地重复寻址"
// or "单个三角形跨越超过 1024 个 UV 平铺单元，无法安全烘焙".
Result<MaterialRaster> rasterize_material(const Model& model, const RasterRequest& request,
                                          const RasterCallbacks& callbacks);

// The raster's pixel statistics as the job result records them.
UvCoverage raster_coverage(uint64_t material, const MaterialRaster& raster);

// Pixel coordinates of UV corner `uv` in unit tile (tu, tv): x = (u − tu) × resolution,
// y = (tv − v + 1) × resolution, in 32-bit floats.
Vec2 uv_to_pixel(const Vec2& uv, int32_t tu, int32_t tv, uint32_t resolution);

// 255 for a covered pixel that no second face or tile covers, 0 for every other pixel.
std::vector<uint8_t> build_unique_mask(std::span<const uint8_t> covered, const std::optional<PixelBits>& shared);

}  // namespace veko
