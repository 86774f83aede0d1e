/*
 * Pre-bake checks, each returning an empty Status or a failure that carries a user-facing message,
 * plus the byte estimates those checks compare. Option ranges are tested on the values alone,
 * indices against the loaded model, and memory and disk space against figures the caller supplies.
 * Size arithmetic runs in 128 bits and is clamped to 64 bits, so huge resolutions, triangle counts
 * or material lists give the largest value instead of wrapping.
 */
#include "bake/bake_checks.hpp"

#include <cmath>
#include <limits>

#include "job/map_kinds.hpp"
#include "support/uint128.hpp"
#include "support/utf8.hpp"

namespace veko {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// v & (v - 1) clears the lowest set bit, so it is zero only for powers of two: for 512–4096, 1024
// passes while 1000 fails (1000 & 999 = 992).
bool is_power_of_two_between(uint32_t v, uint32_t low, uint32_t high) {
    return v >= low && v <= high && (v & (v - 1)) == 0;
}

// An absent value is never outside; NaN and infinities always are, because isfinite fails before
// the bounds are compared.
bool outside(std::optional<float> v, float low, float high) {
    return v && !(std::isfinite(*v) && low <= *v && *v <= high);
}

// Clamps to the uint64 maximum instead of dropping the high bits.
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
    const uint64_t n = count_selected_kinds(o);
    // At least 1, so the job's map total is never 0 even when no map flag is set.
    return n == 0 ? 1 : n;
}

Status check_bake_selection(const Options& o) {
    if (o.objects.empty() || o.materials.empty() || count_selected_kinds(o) == 0) return fail("请选择材质和输出类型");
    return {};
}

Status check_bake_indices(const Options& o, const Model& model) {
    // Objects are checked before materials, and a bad index of either kind gives the same message.
    for (const uint64_t object : o.objects) {
        if (object >= model.objects.size()) return fail("对象或材质编号无效");
    }
    for (const uint64_t material : o.materials) {
        if (material >= model.materials.size()) return fail("对象或材质编号无效");
    }
    return {};
}

uint64_t estimate_memory_bytes(uint64_t pixels, uint64_t triangles) {
    // E.g. a 4096² map (16,777,216 pixels) with 1,000,000 triangles needs 1,610,612,736 +
    // 1,024,000,000 bytes.
    return saturate(uint128{pixels} * 96 + uint128{triangles} * 1024);
}

Status check_memory(uint64_t need, uint64_t available) {
    // Seventy percent of available memory, computed in 128 bits so available × 7 cannot wrap; e.g.
    // 10,000 MiB available allows 7,000 MiB.
    const uint128 limit = uint128{available} * 7 / 10;
    if (uint128{need} > limit) {
        return fail("系统内存不足：预计需要 " + std::to_string(need / kMiB) + " MiB，可用 " +
                    std::to_string(available / kMiB) + " MiB");
    }
    return {};
}

uint64_t estimate_output_bytes(const Options& o, uint64_t pixels) {
    // Bytes per pixel over every file of one material: each selected map and its unique variant, and the
    // one-byte uniqueness mask when any unique variant is written.
    const uint64_t deep_bytes = o.bits / 8u;
    uint64_t per_pixel = any_unique_kind(o) ? 1 : 0;
    for (const MapKind& kind : kMapKinds) {
        if (!selected(o, kind)) continue;
        // E.g. a three-channel kind that follows bits and has a unique variant adds 3 × 2 × 2 = 12
        // bytes at 16 bits, while a one-channel kind without one adds 1.
        per_pixel += uint64_t{kind.channels} * (kind.followsBits ? deep_bytes : 1) * (kind.hasUnique ? 2 : 1);
    }
    // Evaluated left to right in 128 bits; e.g. 1024² pixels at 4 bytes and 2 materials: 4,194,304
    // × 3 = 12,582,912, ÷ 5 = 2,516,582 (truncated), × 2 = 5,033,164.
    return saturate(uint128{pixels} * per_pixel * 3 / 5 * o.materials.size());
}

std::optional<platform::Disk> pick_output_disk(const std::vector<platform::Disk>& disks, const std::string& path) {
    const platform::Disk* best = nullptr;
    for (const auto& disk : disks) {
        if (!path.starts_with(disk.mountPoint)) continue;
        // A longer matching mount point wins over a shorter one, e.g. /home over / for
        // /home/user/out, and >= lets a later disk replace an earlier one of equal length.
        if (best == nullptr || disk.mountPoint.size() >= best->mountPoint.size()) best = &disk;
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

Status check_disk_space(uint64_t estimate, const std::vector<platform::Disk>& disks, const std::string& path) {
    const auto disk = pick_output_disk(disks, path);
    // With no matching disk there is no figure to compare against, so the check passes.
    if (!disk || estimate <= disk->availableBytes) return {};
    return fail("磁盘空间不足：预计输出约 " + std::to_string(estimate / kMiB) + " MiB，" + utf8_lossy(disk->mountPoint) +
                " 可用 " + std::to_string(disk->availableBytes / kMiB) + " MiB");
}

}  // namespace veko
