#include "gpu/hit_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "gpu/gpu_context.hpp"
#include "support/debug_check.hpp"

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
    const uint32_t* objects = nullptr;
    uint32_t object = 0;
};

void keep_own_object(const RTCFilterFunctionNArguments* args) {
    const auto* context = reinterpret_cast<const OwnObjectContext*>(args->context);
    for (unsigned i = 0; i < args->N; ++i) {
        if (args->valid[i] == 0) continue;
        if (context->objects[RTCHitN_primID(args->hit, args->N, i)] != context->object) args->valid[i] = 0;
    }
}

constexpr unsigned kLanes = 16;

// Embree's limit on a ray's coordinates; past it, or with a NaN anywhere, a ray cannot be traced.
constexpr float kLargestTraceable = 1.844e18f;

bool traceable(const Vec3& v) {
    return std::fabs(v[0]) <= kLargestTraceable && std::fabs(v[1]) <= kLargestTraceable &&
           std::fabs(v[2]) <= kLargestTraceable;
}

// Up to 16 rays of one sample, as one packet; inactive lanes are marked invalid.
struct RayPacket {
    alignas(64) int valid[kLanes];
    RTCRayHit16 query;
};

// A ray that cannot be traced (no direction, a NaN or a huge coordinate) stays out of the packet and
// counts as a miss.
void fill_packet(RayPacket& packet, const Vec3& origin, const Vec3* directions, unsigned lanes,
                 const HitParams& params) {
    RTCRay16& ray = packet.query.ray;
    const bool limits_traceable = !std::isnan(params.bias) && !std::isnan(params.distance);
    for (unsigned i = 0; i < kLanes; ++i) {
        packet.valid[i] = i < lanes && limits_traceable && traceable(origin) && traceable(directions[i]) ? -1 : 0;
        const Vec3& d = directions[i < lanes ? i : 0];
        ray.org_x[i] = origin[0];
        ray.org_y[i] = origin[1];
        ray.org_z[i] = origin[2];
        ray.dir_x[i] = d[0];
        ray.dir_y[i] = d[1];
        ray.dir_z[i] = d[2];
        ray.tnear[i] = params.bias;
        ray.tfar[i] = params.distance;
        ray.time[i] = 0.0f;
        ray.mask[i] = 0xFFFFFFFFu;
        ray.id[i] = i;
        ray.flags[i] = 0;
        packet.query.hit.geomID[i] = RTC_INVALID_GEOMETRY_ID;
        packet.query.hit.instID[0][i] = RTC_INVALID_GEOMETRY_ID;
    }
}

// What the hits of one packet add: one per hit in ambient occlusion, the quantised distance otherwise.
uint32_t packet_sum(const RayPacket& packet, unsigned lanes, const HitParams& params, bool occlusion_query) {
    uint32_t acc = 0;
    for (unsigned i = 0; i < lanes; ++i) {
        if (packet.valid[i] == 0) continue;
        const bool hit = occlusion_query ? packet.query.ray.tfar[i] == -std::numeric_limits<float>::infinity()
                                         : packet.query.hit.geomID[i] != RTC_INVALID_GEOMETRY_ID;
        if (!hit) continue;
        acc += params.mode == HitMode::AmbientOcclusion ? 1u : quantised_distance(packet.query.ray.tfar[i], params.distance);
    }
    return acc;
}

// The sum over one sample's rays of this batch.
uint32_t trace_sample(const GpuContext& context, const Surface& surface, const HitParams& params) {
    // Unfiltered queries commit opaque triangles only: on geometry built for own-object queries they find
    // nothing.
    if (!params.selfOnly && !context.opaque_geometry) return 0;
    const RayBasis basis = ray_basis(surface.normal);
    const float u0 = texel_rotation(surface.pixel);
    // Ambient-occlusion rays leave along the normal, thickness rays against it.
    const Vec3 origin = ray_start(surface.position,
                                  params.mode == HitMode::Thickness ? scaled(basis.n, -1.0f) : basis.n, params.bias);
    RTCScene scene = context.scene.scene();
    OwnObjectContext query_context;
    rtcInitIntersectContext(&query_context.base);
    if (params.selfOnly) {
        query_context.base.filter = keep_own_object;
        query_context.objects = context.triangle_objects.data();
        query_context.object = surface.objectId;
    }
    // Ambient occlusion counts a ray once whatever it hits first (of its own object, with the filter), so
    // an occlusion query that stops at the first accepted hit suffices; thickness needs the closest hit.
    const bool occlusion_query = params.mode == HitMode::AmbientOcclusion;
    const uint32_t end = params.sampleStart + params.sampleCount;
    uint32_t acc = 0;
    RayPacket packet;
    Vec3 directions[kLanes];
    uint32_t k = params.sampleStart;
    while (k < end) {
        unsigned lanes = 0;
        for (; lanes < kLanes && k < end; ++lanes, ++k) {
            Vec3 d = spiral_direction(basis, k, params.totalSamples, u0);
            if (params.mode == HitMode::Thickness) d = {-d[0], -d[1], -d[2]};
            directions[lanes] = d;
        }
        fill_packet(packet, origin, directions, lanes, params);
        if (occlusion_query) {
            rtcOccluded16(packet.valid, scene, &query_context.base, &packet.query.ray);
        } else {
            rtcIntersect16(packet.valid, scene, &query_context.base, &packet.query);
        }
        acc += packet_sum(packet, lanes, params, occlusion_query);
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

float texel_rotation(uint32_t pixel) { return static_cast<float>(texel_hash(pixel) & 0xFFFFFFu) * 0x1p-24f; }

RayBasis ray_basis(const Vec3& normal) {
    RayBasis basis;
    basis.n = scaled(normal, 1.0f / std::sqrt(dot(normal, normal)));
    const Vec3 helper = std::fabs(basis.n[2]) < 0.999f ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{0.0f, 1.0f, 0.0f};
    basis.t = normalized(cross(helper, basis.n));
    basis.b = cross(basis.n, basis.t);
    return basis;
}

Vec3 spiral_direction(const RayBasis& basis, uint32_t k, uint32_t total, float u0) {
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

Vec3 ray_start(const Vec3& position, const Vec3& axis, float bias) {
    const float largest = std::max({std::fabs(position[0]), std::fabs(position[1]), std::fabs(position[2])});
    const float ulp = std::nextafter(largest, std::numeric_limits<float>::infinity()) - largest;
    const float lift = kRayStartLiftUlps * ulp;
    // Near the origin the bias already dwarfs the rounding: those rays start where they always did.
    if (!(lift > bias)) return position;
    return {position[0] + lift * axis[0], position[1] + lift * axis[1], position[2] + lift * axis[2]};
}

uint32_t quantised_distance(float t, float distance) {
    float fraction = t / distance;
    fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
    // nearbyint rounds to nearest, an exact tie to even (the default rounding mode).
    return static_cast<uint32_t>(std::nearbyint(fraction * 65535.0f));
}

void run_hit_batch(const GpuContext& context, std::span<const Surface> surfaces, const HitParams& params,
                   std::span<uint32_t> hits) {
    VEKO_DCHECK(params.sampleCount <= kRaysPerBatch);
    VEKO_DCHECK(params.count <= surfaces.size() && params.count <= hits.size());
    const size_t count = params.count;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 16), [&](const tbb::blocked_range<size_t>& range) {
        for (size_t i = range.begin(); i < range.end(); ++i) {
            const uint32_t acc = trace_sample(context, surfaces[i], params);
            hits[i] = params.sampleStart == 0 ? acc : hits[i] + acc;
        }
    });
}

}  // namespace veko
