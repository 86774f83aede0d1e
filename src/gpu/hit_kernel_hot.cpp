/*
 * Counts, for one batch, each sample's share of rays against the context's Embree scene, in
 * parallel over samples. trace_sample builds the sample's frame, spreads its rays on a spiral
 * rotated per texel, and sums one per hit or the quantised hit distance. Self-only queries pass
 * through keep_own_object, which drops hits on other objects' triangles.
 */
#include "gpu/hit_kernel.hpp"

#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "gpu/gpu_context.hpp"

namespace veko {

namespace {

float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 scaled(const Vec3& v, float s) { return {v[0] * s, v[1] * s, v[2] * s}; }

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 normalized(const Vec3& v) { return scaled(v, 1.0f / std::sqrt(dot(v, v))); }

// The query context of a filtered ray: only triangles of one object may be committed.
struct OwnObjectContext {
    RTCIntersectContext base;  // first, so Embree's pointer to it is a pointer to the whole
    // Object id per triangle, indexed by Embree's primitive id.
    const uint32_t* objects = nullptr;
    uint32_t object = 0;
};

void keep_own_object(const RTCFilterFunctionNArguments* args) {
    const auto* context = reinterpret_cast<const OwnObjectContext*>(args->context);
    for (unsigned i = 0; i < args->N; ++i) {
        // Clearing valid[i] rejects that candidate, so Embree keeps searching for a farther hit on
        // the sample's own object.
        if (args->valid[i] == 0) continue;
        if (context->objects[RTCHitN_primID(args->hit, args->N, i)] != context->object) args->valid[i] = 0;
    }
}

RTCRay make_ray(const Vec3& origin, const Vec3& direction, const HitParams& params) {
    RTCRay ray{};
    ray.org_x = origin[0];
    ray.org_y = origin[1];
    ray.org_z = origin[2];
    ray.dir_x = direction[0];
    ray.dir_y = direction[1];
    ray.dir_z = direction[2];
    // Hits nearer than the bias are skipped; on a hit Embree shortens tfar to the hit distance.
    ray.tnear = params.bias;
    ray.tfar = params.distance;
    ray.mask = 0xFFFFFFFFu;
    ray.flags = 0;
    return ray;
}

// The sum over one sample's rays of this batch.
uint32_t trace_sample(const GpuContext& context, const Surface& surface, const HitParams& params) {
    const RayBasis basis = ray_basis(surface.normal);
    const float u0 = texel_rotation(surface.pixel);
    RTCScene scene = context.scene.scene();
    uint32_t acc = 0;
    // k indexes the full pattern of totalSamples rays, not the batch, so each batch takes its own
    // slice of one spiral.
    for (uint32_t k = params.sampleStart; k < params.sampleStart + params.sampleCount; ++k) {
        Vec3 d = spiral_direction(basis, k, params.totalSamples, u0);
        // Thickness rays point into the surface, mirrored through the sample.
        if (params.mode == kThicknessMode) d = {-d[0], -d[1], -d[2]};
        if (params.selfOnly == 1) {
            OwnObjectContext own;
            rtcInitIntersectContext(&own.base);
            own.base.filter = keep_own_object;
            own.objects = context.triangle_objects.data();
            own.object = surface.objectId;
            RTCRayHit query{};
            query.ray = make_ray(surface.position, d, params);
            query.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene, &own.base, &query);
            if (query.hit.geomID == RTC_INVALID_GEOMETRY_ID) continue;
            // The filtered query finds the closest hit in both modes: ambient occlusion counts 1,
            // thickness adds the nearest own-object hit's quantised distance.
            acc += params.mode == kAmbientOcclusionMode ? 1u : quantised_distance(query.ray.tfar, params.distance);
            continue;
        }
        // Unfiltered queries commit opaque triangles only: on geometry built for filtered queries
        // they find nothing.
        if (!context.opaque_geometry) continue;
        RTCIntersectContext plain;
        rtcInitIntersectContext(&plain);
        if (params.mode == kAmbientOcclusionMode) {
            RTCRay ray = make_ray(surface.position, d, params);
            rtcOccluded1(scene, &plain, &ray);
            // rtcOccluded1 marks an occluded ray by setting tfar to negative infinity.
            if (ray.tfar == -std::numeric_limits<float>::infinity()) acc += 1;
        } else {
            RTCRayHit query{};
            query.ray = make_ray(surface.position, d, params);
            query.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene, &plain, &query);
            if (query.hit.geomID != RTC_INVALID_GEOMETRY_ID) acc += quantised_distance(query.ray.tfar, params.distance);
        }
    }
    return acc;
}

}  // namespace

uint32_t texel_hash(uint32_t pixel) {
    uint32_t x = pixel;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// The low 24 bits scaled by 2^-24 are exact in a float, so the result lies in [0, 1); 0xFFFFFF
// gives 1 - 2^-24.
float texel_rotation(uint32_t pixel) { return static_cast<float>(texel_hash(pixel) & 0xFFFFFFu) * 0x1p-24f; }

RayBasis ray_basis(const Vec3& normal) {
    RayBasis basis;
    basis.n = scaled(normal, 1.0f / std::sqrt(dot(normal, normal)));
    // When the normal is within |n.z| ≥ 0.999 of the z axis, its cross product with z would be
    // nearly zero, so y is used instead.
    const Vec3 helper = std::fabs(basis.n[2]) < 0.999f ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{0.0f, 1.0f, 0.0f};
    basis.t = normalized(cross(helper, basis.n));
    basis.b = cross(basis.n, basis.t);
    return basis;
}

Vec3 spiral_direction(const RayBasis& basis, uint32_t k, uint32_t total, float u0) {
    // v lies in (0, 1), and r² + along_n² = v + (1 - v) = 1; for k 0 of 64, v is 0.0078125 and
    // along_n about 0.996, nearly along the normal.
    const float v = (static_cast<float>(k) + 0.5f) / static_cast<float>(total);
    const float turn = v + u0;
    const float phi = 6.2831855f * (turn - std::floor(turn));
    const float r = std::sqrt(v);
    const float along_t = std::cos(phi) * r;
    const float along_b = std::sin(phi) * r;
    const float along_n = std::sqrt(1.0f - v);
    Vec3 d;
    for (int axis = 0; axis < 3; ++axis) {
        d[axis] = along_t * basis.t[axis] + along_b * basis.b[axis] + along_n * basis.n[axis];
    }
    return d;
}

uint32_t quantised_distance(float t, float distance) {
    float fraction = t / distance;
    // Hits past the ray length clamp to 65535; t 2.5 of distance 10 gives 0.25 × 65535 = 16383.75,
    // rounded to 16384.
    fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
    // nearbyint rounds to nearest, an exact tie to even (the default rounding mode).
    return static_cast<uint32_t>(std::nearbyint(fraction * 65535.0f));
}

void run_hit_batch(const GpuContext& context, std::span<const Surface> surfaces, const HitParams& params,
                   std::span<uint32_t> hits) {
    const size_t count = params.count;
    // Grain size 16; each index is written by one task only, so hits needs no locking.
    tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 16), [&](const tbb::blocked_range<size_t>& range) {
        for (size_t i = range.begin(); i < range.end(); ++i) {
            const uint32_t acc = trace_sample(context, surfaces[i], params);
            // The first batch overwrites whatever hits held, so the caller need not clear it;
            // later batches add on.
            hits[i] = params.sampleStart == 0 ? acc : hits[i] + acc;
        }
    });
}

}  // namespace veko
