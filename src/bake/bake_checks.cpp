#include "bake/bake_checks.hpp"

#include <cmath>
#include <limits>

#include "support/uint128.hpp"
#include "support/utf8.hpp"

namespace veko {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

bool is_power_of_two_between(uint32_t v, uint32_t low, uint32_t high) {
    return v >= low && v <= high && (v & (v - 1)) == 0;
}

bool outside(std::optional<float> v, float low, float high) {
    return v && !(std::isfinite(*v) && low <= *v && *v <= high);
}

uint64_t saturate(uint128 v) {
    return v > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(v);
}

}  // namespace

bool check_strength_ranges(std::optional<float> first, std::optional<float> second, float low, float high) {
    return outside(first, low, high) || outside(second, low, high);
}

Status validate_bake_options(const Options& o) {
    const bool valid =
        is_power_of_two_between(o.resolution, 512, 4096) && is_power_of_two_between(o.samples, 32, 256) &&
        (!o.thicknessSamples || is_power_of_two_between(*o.thicknessSamples, 32, 256)) &&
        (o.bits == 8 || o.bits == 16) && o.margin <= 128 && std::isfinite(o.distance) && o.distance > 0.0f &&
        (!o.aoDistance || (std::isfinite(*o.aoDistance) && *o.aoDistance > 0.0f)) &&
        !check_strength_ranges(o.aoStrength, o.thicknessStrength, 0.0f, 2.0f) &&
        !check_strength_ranges(o.aoContrast, o.thicknessContrast, 0.25f, 4.0f) &&
        !check_strength_ranges(o.curvatureConvexStrength, o.curvatureConcaveStrength, 0.0f, 4.0f);
    if (!valid) return fail("烘焙参数不合法");
    return {};
}

uint64_t count_selected_maps(const Options& o) {
    const uint64_t n = uint64_t{o.ao} + o.uv + o.id + o.normal + o.worldNormal + o.curvature + o.position + o.thickness;
    return n == 0 ? 1 : n;
}

Status check_bake_selection(const Options& o) {
    const bool any_map = o.ao || o.uv || o.id || o.normal || o.worldNormal || o.curvature || o.position || o.thickness;
    if (o.objects.empty() || o.materials.empty() || !any_map) return fail("请选择材质和输出类型");
    return {};
}

Status check_bake_indices(const Options& o, const Model& model) {
    for (const uint64_t object : o.objects) {
        if (object >= model.objects.size()) return fail("对象或材质编号无效");
    }
    for (const uint64_t material : o.materials) {
        if (material >= model.materials.size()) return fail("对象或材质编号无效");
    }
    return {};
}

uint64_t estimate_memory_bytes(uint64_t pixels, uint64_t triangles) {
    return saturate(uint128{pixels} * 96 + uint128{triangles} * 1024);
}

Status check_memory(uint64_t need, uint64_t available) {
    const uint128 limit = uint128{available} * 7 / 10;
    if (uint128{need} > limit) {
        return fail("系统内存不足：预计需要 " + std::to_string(need / kMiB) + " MiB，可用 " +
                    std::to_string(available / kMiB) + " MiB");
    }
    return {};
}

uint64_t estimate_output_bytes(const Options& o, uint64_t pixels) {
    const uint64_t b = o.bits / 8u;
    const uint64_t mask = (o.ao || o.worldNormal || o.curvature || o.position || o.thickness) ? 1 : 0;
    const uint64_t rgba8 = uint64_t{o.uv} + o.id + o.normal;
    const uint64_t gray = uint64_t{o.ao} + o.thickness;
    const uint64_t rgba_deep = uint64_t{o.worldNormal} + o.curvature + o.position;
    const uint128 raw = uint128{pixels} * (mask + 4 * rgba8 + 2 * b * gray) + uint128{pixels} * 4 * b * 2 * rgba_deep;
    return saturate(raw * 3 / 5 * o.materials.size());
}

std::optional<platform::Disk> pick_output_disk(const std::vector<platform::Disk>& disks, const std::string& path) {
    const platform::Disk* best = nullptr;
    for (const auto& disk : disks) {
        if (!path.starts_with(disk.mountPoint)) continue;
        if (best == nullptr || disk.mountPoint.size() >= best->mountPoint.size()) best = &disk;
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

Status check_disk_space(uint64_t estimate, const std::vector<platform::Disk>& disks, const std::string& path) {
    const auto disk = pick_output_disk(disks, path);
    if (!disk || estimate <= disk->availableBytes) return {};
    return fail("磁盘空间不足：预计输出约 " + std::to_string(estimate / kMiB) + " MiB，" + utf8_lossy(disk->mountPoint) +
                " 可用 " + std::to_string(disk->availableBytes / kMiB) + " MiB");
}

}  // namespace veko
