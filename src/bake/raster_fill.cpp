/*
 * Turns tile-shifted UV triangles into per-pixel surfaces. make_tile_triangle maps a triangle's
 * UVs into one tile's pixel coordinates and finds its clamped pixel box. fill_band then tests each
 * pixel centre in the part of that box inside one band, using barycentric weights. The first hit
 * on a pixel claims it in the coverage bytes, and later hits set the pixel's bit in the shared
 * words and are counted. A surface blends the model triangle's positions and normals with those
 * weights, either at once or later through make_surfaces. The wireframe path is separate: each
 * edge is clipped to the image and stepped one pixel at a time.
 */
#include <algorithm>
#include <atomic>
#include <cmath>

#include "bake/raster_fill.hpp"
#include "support/normalize_or_zero.hpp"

namespace veko::raster {
namespace {

// Weights down to -1e-6 count as inside, so a centre lying exactly on an edge, where a weight can
// round just below zero, is still covered.
constexpr float kInsideTolerance = -1e-6f;
// A twice-signed-area smaller than this in magnitude marks the triangle degenerate: it gets no
// rows and draws nothing.
constexpr float kDegenerateArea = 1e-10f;

// Row or column range [begin, end) of the pixel box of coordinates lo … hi, clamped to the image.
struct Span {
    int64_t begin;
    int64_t end;
};

// Floor and ceil take in every pixel the extent touches. For example, lo 2.3 and hi 5.1 at
// resolution 4 give [2, 4), because 6 is clamped to 4.
Span pixel_span(float lo, float hi, uint32_t resolution) {
    const auto limit = static_cast<int64_t>(resolution);
    const int64_t begin = std::clamp<int64_t>(static_cast<int64_t>(std::floor(lo)), 0, limit);
    const int64_t end = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(hi)), 0, limit);
    return {begin, end};
}

Vec3 barycentric_mix(const std::array<Vec3, 3>& corner, float w0, float w1, float w2) {
    Vec3 out;
    for (int i = 0; i < 3; ++i) out[i] = (w0 * corner[0][i] + w1 * corner[1][i]) + w2 * corner[2][i];
    return out;
}

// This is the unnormalised cross product of the two edges from corner 0. It is used only when the
// interpolated vertex normals cancel to zero.
Vec3 face_normal(const std::array<Vec3, 3>& a) {
    const Vec3 e1{a[1][0] - a[0][0], a[1][1] - a[0][1], a[1][2] - a[0][2]};
    const Vec3 e2{a[2][0] - a[0][0], a[2][1] - a[0][1], a[2][2] - a[0][2]};
    return {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
}

Surface make_surface(const Triangle& t, uint32_t object_id, float w0, float w1, float w2, uint32_t pixel) {
    Vec3 normal = barycentric_mix(t.normals, w0, w1, w2);
    if (normal[0] == 0.0f && normal[1] == 0.0f && normal[2] == 0.0f) normal = face_normal(t.positions);
    return Surface{barycentric_mix(t.positions, w0, w1, w2), object_id, normalize_or_zero(normal), pixel};
}

// The result is signed, and its sign follows the winding; callers test only its magnitude.
float twice_area(const Vec2 (&c)[3]) {
    return (c[1][0] - c[0][0]) * (c[2][1] - c[0][1]) - (c[2][0] - c[0][0]) * (c[1][1] - c[0][1]);
}

constexpr uint64_t kPixelsBetweenCheckpoints = uint64_t{1} << 16;

// Relaxed atomic byte stores: two workers drawing edges through the same pixel store the same colour, and
// the stores stay plain moves.
void set_wire_pixel(std::span<uint8_t> wireframe, uint64_t p) {
    uint8_t* px = wireframe.data() + p * 4;
    std::atomic_ref<uint8_t>(px[0]).store(224, std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(px[1]).store(231, std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(px[2]).store(239, std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(px[3]).store(255, std::memory_order_relaxed);
}

// Liang–Barsky clipping of a + t·d, t in [t0, t1], against one axis of the box 0 … limit.
bool clip_axis(float c, float k, float limit, float& t0, float& t1) {
    // A zero direction component clips nothing on this axis. The segment is kept only if its
    // constant coordinate lies within 0 … limit.
    if (k == 0.0f) return c >= 0.0f && c <= limit;
    // a and b are where the line crosses 0 and limit, and min/max orders them for either sign of
    // k. For example, c = -2, k = 4, limit 8 give a = 0.5 and b = 2.5, so t0 rises to 0.5 and t1
    // stays 1.
    const float a = (0.0f - c) / k;
    const float b = (limit - c) / k;
    t0 = std::max(t0, std::min(a, b));
    t1 = std::min(t1, std::max(a, b));
    return true;
}

void draw_wire_edge(std::span<uint8_t> wireframe, uint32_t resolution, const Vec2& a, const Vec2& b) {
    const float limit = static_cast<float>(resolution);
    const Vec2 d{b[0] - a[0], b[1] - a[1]};
    float t0 = 0.0f;
    float t1 = 1.0f;
    // If t0 > t1, the two axes' intervals do not overlap, so no part of the edge lies in the
    // image.
    if (!clip_axis(a[0], d[0], limit, t0, t1) || !clip_axis(a[1], d[1], limit, t0, t1) || t0 > t1) return;
    const Vec2 s{a[0] + t0 * d[0], a[1] + t0 * d[1]};
    const Vec2 e{(a[0] + t1 * d[0]) - s[0], (a[1] + t1 * d[1]) - s[1]};
    // n steps of at most one pixel along the longer axis. A segment under a pixel long gives n = 0
    // and draws only its start pixel, since steps stays at 1.
    const auto n = static_cast<uint64_t>(std::ceil(std::max(std::fabs(e[0]), std::fabs(e[1]))));
    const auto last = static_cast<int64_t>(resolution) - 1;
    const float steps = static_cast<float>(std::max<uint64_t>(n, 1));
    for (uint64_t k = 0; k <= n; ++k) {
        const float t = static_cast<float>(k) / steps;
        // A clipped end lying exactly on the far border floors to resolution; the clamp moves it
        // onto the last pixel.
        const int64_t column = std::clamp<int64_t>(static_cast<int64_t>(std::floor(s[0] + e[0] * t)), 0, last);
        const int64_t row = std::clamp<int64_t>(static_cast<int64_t>(std::floor(s[1] + e[1] * t)), 0, last);
        set_wire_pixel(wireframe, static_cast<uint64_t>(row) * resolution + static_cast<uint64_t>(column));
    }
}

}  // namespace

TileTriangle make_tile_triangle(uint64_t triangle, const UvTriple& uv, int32_t tu, int32_t tv, uint32_t resolution) {
    TileTriangle tri;
    tri.triangle = triangle;
    for (int i = 0; i < 3; ++i) tri.corners[i] = uv_to_pixel(uv[i], tu, tv, resolution);
    // Degenerate triangles keep empty rows (0, 0), so binning and drawing skip them.
    if (std::fabs(twice_area(tri.corners)) < kDegenerateArea) return tri;
    const Vec2(&c)[3] = tri.corners;
    const Span rows = pixel_span(std::min({c[0][1], c[1][1], c[2][1]}), std::max({c[0][1], c[1][1], c[2][1]}), resolution);
    const Span columns = pixel_span(std::min({c[0][0], c[1][0], c[2][0]}), std::max({c[0][0], c[1][0], c[2][0]}), resolution);
    // A box wholly outside the image clamps to an empty span and also keeps rows (0, 0).
    if (rows.begin < rows.end && columns.begin < columns.end) {
        tri.rowBegin = rows.begin;
        tri.rowEnd = rows.end;
        tri.columnBegin = columns.begin;
        tri.columnEnd = columns.end;
    }
    return tri;
}

namespace {

uint64_t component_of(const FillTarget& target, uint64_t triangle) {
    // A component list shorter than the model (a caller defect) leaves the triangle on its own.
    return target.components && triangle < target.components->size() ? (*target.components)[triangle] : triangle;
}

// The rows of fill_band; `kDirect` writes surfaces where the band's first hits would otherwise go.
template <bool kDirect>
Status fill_rows(const FillTarget& target, Band& band, const TileTriangle& tri, uint32_t tile) {
    const float x0 = tri.corners[0][0], y0 = tri.corners[0][1];
    const float x1 = tri.corners[1][0], y1 = tri.corners[1][1];
    const float x2 = tri.corners[2][0], y2 = tri.corners[2][1];
    const float ex1 = x1 - x0, ey1 = y1 - y0;
    const float ex2 = x2 - x0, ey2 = y2 - y0;
    const float area = ex1 * ey2 - ex2 * ey1;
    if (std::fabs(area) < kDegenerateArea) return {};

    const uint32_t resolution = target.resolution;
    const Span columns{tri.columnBegin, tri.columnEnd};
    // Only the rows shared with this band are drawn; another band draws the rest of the box.
    const int64_t row_begin = std::max(tri.rowBegin, band.rowBegin);
    const int64_t row_end = std::min(tri.rowEnd, band.rowEnd);
    if (row_begin >= row_end) return {};
    const Triangle* triangle = nullptr;
    uint32_t object_id = 0;
    uint64_t component = 0;
    // Only the direct path reads the model triangle here. The deferred path keeps just the
    // weights.
    if constexpr (kDirect) {
        triangle = &target.model.triangles[tri.triangle];
        object_id = static_cast<uint32_t>(triangle->object);
        if (target.with_components()) component = component_of(target, tri.triangle);
    }
    // The band's counters live in locals while the rows are drawn: the coverage bytes may alias anything,
    // so a store to them would otherwise make every field be read again.
    uint8_t* const covered = target.covered;
    uint64_t* const shared = target.sharedWords;
    FirstHit* const hits = band.hits;
    Surface* const out = band.surfaces;
    uint64_t* const out_components = band.components;
    const bool with_components = target.with_components();
    const uint64_t first = band.added;
    uint64_t added = first;
    uint64_t shared_samples = band.sharedSamples;
    uint64_t shared_pixels = band.sharedPixels;
    const uint64_t band_pixels = band.pixels;
    auto store_counters = [&] {
        band.added = added;
        band.sharedSamples = shared_samples;
        band.sharedPixels = shared_pixels;
    };

    for (int64_t y = row_begin; y < row_end; ++y) {
        // sinceCheckpoint lives in the band, so the 64 Ki count carries over from one tile to the
        // next. Any row at a multiple of 64 also runs the checkpoint.
        band.sinceCheckpoint += static_cast<uint64_t>(columns.end - columns.begin);
        if (y % 64 == 0 || band.sinceCheckpoint >= kPixelsBetweenCheckpoints) {
            band.sinceCheckpoint = 0;
            if (auto status = target.checkpoint.run(); !status) {
                store_counters();
                return status;
            }
        }
        const float py = (static_cast<float>(y) + 0.5f) - y0;
        const auto row_start = static_cast<uint32_t>(static_cast<uint64_t>(y) * resolution);
        for (int64_t x = columns.begin; x < columns.end; ++x) {
            const float px = (static_cast<float>(x) + 0.5f) - x0;
            // This is Cramer's rule on p = w1·e1 + w2·e2, and it works for either winding because
            // area carries the sign. For corners (0,0), (4,0), (0,4), area is 16, and centre (1.5,
            // 0.5) gives w1 = 6/16 = 0.375, w2 = 2/16 = 0.125 and w0 = 0.5.
            const float w1 = (ey2 * px - ex2 * py) / area;
            const float w2 = (ex1 * py - ey1 * px) / area;
            const float w0 = (1.0f - w1) - w2;
            // Written as a negation, so a NaN weight also counts as outside.
            if (!(w0 >= kInsideTolerance && w1 >= kInsideTolerance && w2 >= kInsideTolerance)) continue;
            const uint32_t p = row_start + static_cast<uint32_t>(x);
            // The first tile to reach a pixel in drawing order claims it. Because a band owns its
            // rows' coverage bytes, these plain loads and stores are not shared with another
            // worker.
            if (covered[p] == 0) {
                covered[p] = 1;
                if constexpr (kDirect) {
                    out[added] = make_surface(*triangle, object_id, w0, w1, w2, p);
                    if (with_components) out_components[added] = component;
                } else {
                    hits[added] = FirstHit{p, w1, w2};
                }
                added += 1;
                continue;
            }
            // Every hit on a covered pixel adds a sample, but the pixel is counted shared only
            // once, through bit p % 64 of word p / 64.
            shared_samples += 1;
            uint64_t& word = shared[p >> 6];
            const uint64_t bit = uint64_t{1} << (p & 63);
            if ((word & bit) != 0) continue;
            word |= bit;
            shared_pixels += 1;
            // Once every pixel of the band is shared, the band notes this tile and the sample
            // count at that hit; fill_chunk cuts later tiles off at that point.
            if (shared_pixels == band_pixels) {
                band.full = true;
                band.fullAt = tile;
                band.samplesAtFull = shared_samples;
            }
        }
    }
    store_counters();
    // A run is recorded only when this tile added hits. It says where they start in the band's
    // list and how many there are.
    if (band.added > first) band.runs.push_back({tile, first, band.added - first});
    return {};
}

}  // namespace

Status fill_band(const FillTarget& target, Band& band, const TileTriangle& tri, uint32_t tile) {
    // A band given surface storage writes surfaces directly; otherwise it writes first hits into
    // its pool room.
    return band.surfaces != nullptr ? fill_rows<true>(target, band, tri, tile) : fill_rows<false>(target, band, tri, tile);
}

void make_surfaces(const FillTarget& target, uint64_t triangle, std::span<const FirstHit> hits, Surface* surfaces,
                   uint64_t* components) {
    const Triangle& t = target.model.triangles[triangle];
    const auto object_id = static_cast<uint32_t>(t.object);
    for (size_t k = 0; k < hits.size(); ++k) {
        const FirstHit& hit = hits[k];
        // w0 is rebuilt with the same expression fill_rows used, so the surface matches the one
        // the direct path makes.
        surfaces[k] = make_surface(t, object_id, (1.0f - hit.w1) - hit.w2, hit.w1, hit.w2, hit.pixel);
    }
    // Every hit of one tile triangle gets that triangle's component.
    if (components != nullptr) std::fill_n(components, hits.size(), component_of(target, triangle));
}

void draw_wire_triangle(std::span<uint8_t> wireframe, uint32_t resolution, const Vec2 (&corners)[3]) {
    // With zero resolution, draw_wire_edge's last pixel index would be -1.
    if (resolution == 0) return;
    draw_wire_edge(wireframe, resolution, corners[0], corners[1]);
    draw_wire_edge(wireframe, resolution, corners[1], corners[2]);
    draw_wire_edge(wireframe, resolution, corners[2], corners[0]);
}

}  // namespace veko::raster
