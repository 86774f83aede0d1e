#include <algorithm>
#include <cmath>

#include "bake/raster_fill.hpp"
#include "support/normalize_or_zero.hpp"

namespace veko::raster {
namespace {

constexpr float kInsideTolerance = -1e-6f;
constexpr float kDegenerateArea = 1e-10f;

// Row or column range [begin, end) of the pixel box of coordinates lo … hi, clamped to the image.
struct Span {
    int64_t begin;
    int64_t end;
};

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

Vec3 face_normal(const std::array<Vec3, 3>& a) {
    const Vec3 e1{a[1][0] - a[0][0], a[1][1] - a[0][1], a[1][2] - a[0][2]};
    const Vec3 e2{a[2][0] - a[0][0], a[2][1] - a[0][1], a[2][2] - a[0][2]};
    return {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
}

Surface make_surface(const TileTriangle& tri, float w0, float w1, float w2, uint32_t pixel) {
    const Triangle& t = *tri.triangle;
    Vec3 normal = barycentric_mix(t.normals, w0, w1, w2);
    if (normal[0] == 0.0f && normal[1] == 0.0f && normal[2] == 0.0f) normal = face_normal(t.positions);
    return Surface{barycentric_mix(t.positions, w0, w1, w2), tri.objectId, normalize_or_zero(normal), pixel};
}

// A hit on an already covered pixel. Returns true once every pixel is shared (the tile ends there).
bool count_shared_hit(MaterialRaster& raster, uint64_t pixel_count, uint32_t p) {
    raster.sharedSamples += 1;
    if (!raster.shared) raster.shared.emplace((pixel_count + 63) / 64, 0);
    uint64_t& word = (*raster.shared)[p >> 6];
    const uint64_t bit = uint64_t{1} << (p & 63);
    if ((word & bit) == 0) {
        word |= bit;
        raster.sharedPixels += 1;
        if (raster.sharedPixels == pixel_count) {
            raster.sharedSamplesTruncated = true;
            return true;
        }
    }
    return false;
}

void set_wire_pixel(std::vector<uint8_t>& wireframe, uint64_t p) {
    uint8_t* px = wireframe.data() + p * 4;
    px[0] = 224;
    px[1] = 231;
    px[2] = 239;
    px[3] = 255;
}

// Liang–Barsky clipping of a + t·d, t in [t0, t1], against one axis of the box 0 … limit.
bool clip_axis(float c, float k, float limit, float& t0, float& t1) {
    if (k == 0.0f) return c >= 0.0f && c <= limit;
    const float a = (0.0f - c) / k;
    const float b = (limit - c) / k;
    t0 = std::max(t0, std::min(a, b));
    t1 = std::min(t1, std::max(a, b));
    return true;
}

void draw_wire_edge(std::vector<uint8_t>& wireframe, uint32_t resolution, const Vec2& a, const Vec2& b) {
    const float limit = static_cast<float>(resolution);
    const Vec2 d{b[0] - a[0], b[1] - a[1]};
    float t0 = 0.0f;
    float t1 = 1.0f;
    if (!clip_axis(a[0], d[0], limit, t0, t1) || !clip_axis(a[1], d[1], limit, t0, t1) || t0 > t1) return;
    const Vec2 s{a[0] + t0 * d[0], a[1] + t0 * d[1]};
    const Vec2 e{(a[0] + t1 * d[0]) - s[0], (a[1] + t1 * d[1]) - s[1]};
    const auto n = static_cast<uint64_t>(std::ceil(std::max(std::fabs(e[0]), std::fabs(e[1]))));
    const auto last = static_cast<int64_t>(resolution) - 1;
    const float steps = static_cast<float>(std::max<uint64_t>(n, 1));
    for (uint64_t k = 0; k <= n; ++k) {
        const float t = static_cast<float>(k) / steps;
        const int64_t column = std::clamp<int64_t>(static_cast<int64_t>(std::floor(s[0] + e[0] * t)), 0, last);
        const int64_t row = std::clamp<int64_t>(static_cast<int64_t>(std::floor(s[1] + e[1] * t)), 0, last);
        set_wire_pixel(wireframe, static_cast<uint64_t>(row) * resolution + static_cast<uint64_t>(column));
    }
}

}  // namespace

Status fill_tile(MaterialRaster& raster, uint32_t resolution, const TileTriangle& tri, Checkpoint& checkpoint) {
    const float x0 = tri.corners[0][0], y0 = tri.corners[0][1];
    const float x1 = tri.corners[1][0], y1 = tri.corners[1][1];
    const float x2 = tri.corners[2][0], y2 = tri.corners[2][1];
    const float ex1 = x1 - x0, ey1 = y1 - y0;
    const float ex2 = x2 - x0, ey2 = y2 - y0;
    const float area = ex1 * ey2 - ex2 * ey1;
    if (std::fabs(area) < kDegenerateArea) return {};

    const Span rows = pixel_span(std::min({y0, y1, y2}), std::max({y0, y1, y2}), resolution);
    const Span columns = pixel_span(std::min({x0, x1, x2}), std::max({x0, x1, x2}), resolution);
    const uint64_t pixel_count = uint64_t{resolution} * resolution;
    uint8_t* const covered = raster.covered.data();

    for (int64_t y = rows.begin; y < rows.end; ++y) {
        if (y % 64 == 0) {
            if (auto status = checkpoint.run(); !status) return status;
        }
        const float py = (static_cast<float>(y) + 0.5f) - y0;
        const auto row_start = static_cast<uint32_t>(static_cast<uint64_t>(y) * resolution);
        for (int64_t x = columns.begin; x < columns.end; ++x) {
            const float px = (static_cast<float>(x) + 0.5f) - x0;
            const float w1 = (ey2 * px - ex2 * py) / area;
            const float w2 = (ex1 * py - ey1 * px) / area;
            const float w0 = (1.0f - w1) - w2;
            if (!(w0 >= kInsideTolerance && w1 >= kInsideTolerance && w2 >= kInsideTolerance)) continue;
            const uint32_t p = row_start + static_cast<uint32_t>(x);
            if (covered[p] == 0) {
                covered[p] = 1;
                raster.surfaces.push_back(make_surface(tri, w0, w1, w2, p));
                if (raster.pixelComponent) raster.pixelComponent->push_back(tri.component);
            } else if (count_shared_hit(raster, pixel_count, p)) {
                return {};
            }
        }
    }
    return {};
}

void draw_wire_triangle(std::vector<uint8_t>& wireframe, uint32_t resolution, const Vec2 (&corners)[3]) {
    if (resolution == 0) return;
    draw_wire_edge(wireframe, resolution, corners[0], corners[1]);
    draw_wire_edge(wireframe, resolution, corners[1], corners[2]);
    draw_wire_edge(wireframe, resolution, corners[2], corners[0]);
}

}  // namespace veko::raster
