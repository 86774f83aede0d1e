#pragma once
// The hit-count kernel: for each surface sample, a batch of cosine-distributed rays against the
// context's triangles, one unsigned 32-bit result per sample. All arithmetic in 32-bit floats, in the
// order written here, so every machine counts the same hits.

#include <cstdint>
#include <span>

#include "model/model.hpp"
#include "model/surface.hpp"

namespace veko {

struct GpuContext;

// What a batch counts per sample: rays that hit anything (ambient occlusion), or the quantised distances of
// the hits of rays sent into the surface (thickness).
enum class HitMode { AmbientOcclusion, Thickness };

inline constexpr uint32_t kRaysPerBatch = 64;

// The kernel's constants for one batch.
struct HitParams {
    uint32_t count = 0;         // samples
    uint32_t sampleStart = 0;   // first ray of the batch
    uint32_t sampleCount = 0;   // rays of the batch, at most 64
    uint32_t totalSamples = 0;  // rays per sample over all batches
    float distance = 0;         // ray length
    float bias = 0;             // smallest hit distance
    bool selfOnly = false;      // only the sample's own object occludes
    HitMode mode = HitMode::AmbientOcclusion;
};

// The per-texel scramble of the ray pattern (a 32-bit integer hash).
uint32_t texel_hash(uint32_t pixel);
// The pattern's rotation for a texel, in [0, 1).
float texel_rotation(uint32_t pixel);

// The orthonormal frame around a sample's normal (any non-zero length).
struct RayBasis {
    Vec3 n{}, t{}, b{};
};
RayBasis ray_basis(const Vec3& normal);

// Direction of ray k of `total` on the spiral, rotated by u0 (not normalised: its length is about 1).
Vec3 spiral_direction(const RayBasis& basis, uint32_t k, uint32_t total, float u0);

// Where a sample's rays start. Its position is rounded to floats, so it may lie a few units in the last place
// (ulps) of its largest coordinate off its own triangle, on either side. Once 16 such ulps exceed the bias, as
// they do for a model that is small beside its distance from the origin, a larger bias would not do: a ray
// that starts on the wrong side meets its own triangle at the offset over the cosine of its angle to the
// normal, which for the flattest rays is tens of times the offset. So there the start moves 16 ulps along
// `axis`, the side the rays leave towards (the normal for ambient occlusion, its opposite for thickness),
// clear of its own triangle. Where the bias dwarfs the rounding, the rays start at the position itself.
inline constexpr float kRayStartLiftUlps = 16.0f;
Vec3 ray_start(const Vec3& position, const Vec3& axis, float bias);

// A hit distance as a fraction of the ray length, 0…65535.
uint32_t quantised_distance(float t, float distance);

// One batch over the first params.count samples: the first batch (sampleStart 0) overwrites hits, later ones
// add. surfaces and hits hold at least params.count entries.
void run_hit_batch(const GpuContext& context, std::span<const Surface> surfaces, const HitParams& params,
                   std::span<uint32_t> hits);

}  // namespace veko
