#include "bake/uv_raster.hpp"

#include <algorithm>
#include <cmath>

#include "bake/fresh_buffer.hpp"
#include "bake/raster_fill.hpp"

namespace veko {
namespace {

constexpr float kLargestUv = 1e6f;
constexpr int64_t kMostTiles = 1024;

// Membership in the job's object list; triangles come in runs of one object, so the last answer is kept.
class ObjectFilter {
public:
    explicit ObjectFilter(const std::vector<uint64_t>& objects) : sorted_(objects) {
        std::sort(sorted_.begin(), sorted_.end());
    }
    bool contains(uint64_t object) {
        if (!has_last_ || object != last_) {
            last_ = object;
            last_answer_ = std::binary_search(sorted_.begin(), sorted_.end(), object);
            has_last_ = true;
        }
        return last_answer_;
    }

private:
    std::vector<uint64_t> sorted_;
    uint64_t last_ = 0;
    bool last_answer_ = false;
    bool has_last_ = false;
};

bool all_finite(const UvTriple& uv) {
    for (const Vec2& corner : uv) {
        if (!std::isfinite(corner[0]) || !std::isfinite(corner[1])) return false;
    }
    return true;
}

}  // namespace

Vec2 uv_to_pixel(const Vec2& uv, int32_t tu, int32_t tv, uint32_t resolution) {
    const auto size = static_cast<float>(resolution);
    return {(uv[0] - static_cast<float>(tu)) * size, ((static_cast<float>(tv) - uv[1]) + 1.0f) * size};
}

Result<MaterialRaster> rasterize_material(const Model& model, uint64_t material, uint32_t uv_channel,
                                          const Options& options, const TriangleComponents* components,
                                          const RasterProgress& progress, JobResult& result) {
    raster::Checkpoint checkpoint(options.cancelPath, progress, material);
    checkpoint.start();

    const uint32_t resolution = options.resolution;
    const uint64_t pixel_count = uint64_t{resolution} * resolution;
    MaterialRaster raster;
    raster.covered = filled_buffer<uint8_t>(pixel_count, 0);
    // Room for every pixel up front: address space only, pages are touched as surfaces are added, and the
    // list never moves while it grows.
    reserve_huge(raster.surfaces, pixel_count);
    if (components) {
        raster.pixelComponent.emplace();
        reserve_huge(*raster.pixelComponent, pixel_count);
    }
    if (options.uv) raster.wireframe = filled_buffer<uint8_t>(pixel_count * 4, 0);

    ObjectFilter objects(options.objects);
    uint64_t selected = 0;
    for (size_t t = 0; t < model.triangles.size(); ++t) {
        const Triangle& triangle = model.triangles[t];
        if (triangle.material != material || !objects.contains(triangle.object)) continue;
        selected += 1;
        if (selected % 1024 == 0) {
            if (auto status = checkpoint.run(); !status) return status.failure();
        }

        const UvTriple* uv = triangle.uvs.find(uv_channel);
        if (uv == nullptr || !all_finite(*uv)) continue;

        const float min_u = std::min({(*uv)[0][0], (*uv)[1][0], (*uv)[2][0]});
        const float max_u = std::max({(*uv)[0][0], (*uv)[1][0], (*uv)[2][0]});
        const float min_v = std::min({(*uv)[0][1], (*uv)[1][1], (*uv)[2][1]});
        const float max_v = std::max({(*uv)[0][1], (*uv)[1][1], (*uv)[2][1]});
        const float largest = std::max({std::fabs(min_u), std::fabs(max_u), std::fabs(min_v), std::fabs(max_v)});
        if (largest > kLargestUv) return fail("源 UV 坐标过大，无法可靠地重复寻址");

        const auto tx0 = static_cast<int32_t>(std::floor(min_u));
        const auto tx1 = static_cast<int32_t>(std::ceil(max_u));
        const auto ty0 = static_cast<int32_t>(std::floor(min_v));
        const auto ty1 = static_cast<int32_t>(std::ceil(max_v));
        if (tx1 - 1 < tx0 || ty1 - 1 < ty0) continue;
        if (int64_t{tx1 - tx0} * int64_t{ty1 - ty0} > kMostTiles) {
            return fail("单个三角形跨越超过 1024 个 UV 平铺单元，无法安全烘焙");
        }
        if (raster.sharedSamplesTruncated && !options.uv) continue;

        raster::TileTriangle tile;
        tile.triangle = &triangle;
        tile.objectId = static_cast<uint32_t>(triangle.object);
        // A component list shorter than the model (a caller defect) leaves the triangle on its own.
        if (components) tile.component = t < components->size() ? (*components)[t] : t;
        for (int32_t tv = ty0; tv < ty1; ++tv) {
            for (int32_t tu = tx0; tu < tx1; ++tu) {
                if (auto status = checkpoint.run(); !status) return status.failure();
                for (int i = 0; i < 3; ++i) tile.corners[i] = uv_to_pixel((*uv)[i], tu, tv, resolution);
                if (raster.wireframe) raster::draw_wire_triangle(*raster.wireframe, resolution, tile.corners);
                if (raster.sharedSamplesTruncated) continue;
                if (auto status = raster::fill_tile(raster, resolution, tile, checkpoint); !status) {
                    return status.failure();
                }
            }
        }
    }

    result.uvCoverage.push_back(UvCoverage{material, raster.surfaces.size(), raster.sharedPixels,
                                           raster.sharedSamples, raster.sharedSamplesTruncated});
    return raster;
}

std::vector<uint8_t> build_unique_mask(std::span<const uint8_t> covered, const std::optional<PixelBits>& shared) {
    std::vector<uint8_t> mask = filled_buffer<uint8_t>(covered.size(), 0);
    for (size_t p = 0; p < covered.size(); ++p) {
        const bool is_shared = shared && (p >> 6) < shared->size() && ((*shared)[p >> 6] >> (p & 63) & 1) != 0;
        mask[p] = covered[p] != 0 && !is_shared ? 255 : 0;
    }
    return mask;
}

}  // namespace veko
