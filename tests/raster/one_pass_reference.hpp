/*
 * Defines rasterize_one_pass, a reference rasteriser that walks the model's triangles in order,
 * each selected triangle's UV tiles, then the rows and columns of each copy's clamped pixel box.
 * It records the outputs the banded rasteriser must match: one surface per first-covered pixel, a
 * coverage byte per pixel, a bit set and counts of repeat hits, optional per-surface components
 * and an optional RGBA wireframe. Its float expressions keep a fixed grouping because results are
 * compared byte for byte. A coordinate or tile-count error returns at once with the text in error.
 */
#pragma once
// The rasteriser written as the plainest single pass over triangles, tiles, rows and columns: what the
// banded rasteriser must reproduce byte for byte.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "bake/uv_raster.hpp"
#include "job/options.hpp"
#include "support/normalize_or_zero.hpp"

namespace veko::testing {

struct OnePassRaster {
    std::string error;  // empty on success
    std::vector<Surface> surfaces;
    // One byte per pixel, row-major, set to 1 once any triangle covers that pixel centre.
    std::vector<uint8_t> covered;
    // Bit p of word p / 64 is set once pixel p is hit a second time; stays empty until the first
    // repeat hit.
    std::optional<PixelBits> shared;
    uint64_t sharedPixels = 0;
    // Every hit on an already covered pixel: three triangles over one pixel add 2 here but 1 to
    // sharedPixels.
    uint64_t sharedSamples = 0;
    // Set when sharedPixels reaches the pixel count; afterwards nothing is filled or counted,
    // though wireframe edges are still drawn.
    bool truncated = false;
    // One entry per surface, filled only when a component list is passed.
    std::vector<uint64_t> components;
    // RGBA, four bytes per pixel, sized only when the options ask for the UV wireframe.
    std::vector<uint8_t> wireframe;
};

namespace one_pass {

// Sums each axis as (w0·c0 + w1·c1) + w2·c2; the grouping must not change, or the floats would
// differ from the banded code.
inline Vec3 mix(const std::array<Vec3, 3>& c, float w0, float w1, float w2) {
    Vec3 out;
    for (int i = 0; i < 3; ++i) out[i] = (w0 * c[0][i] + w1 * c[1][i]) + w2 * c[2][i];
    return out;
}

// Clips segment a→b to [0, res] on both axes by narrowing the parameter range [t0, t1], then
// paints n + 1 points along the clipped part, n being the ceiling of its longer extent.
inline void wire_edge(std::vector<uint8_t>& wire, uint32_t res, Vec2 a, Vec2 b) {
    const float limit = static_cast<float>(res);
    const Vec2 d{b[0] - a[0], b[1] - a[1]};
    float t0 = 0.0f, t1 = 1.0f;
    for (int axis = 0; axis < 2; ++axis) {
        const float c = a[axis], k = d[axis];
        // An axis with no movement can't clip by parameter: the whole edge is kept or dropped by
        // whether its fixed coordinate lies within [0, res].
        if (k == 0.0f) {
            if (!(c >= 0.0f && c <= limit)) return;
            continue;
        }
        const float p = (0.0f - c) / k, q = (limit - c) / k;
        t0 = std::max(t0, std::min(p, q));
        t1 = std::min(t1, std::max(p, q));
    }
    // An empty range means the segment misses the image, so a copy wholly outside draws nothing
    // rather than being clamped onto a border.
    if (t0 > t1) return;
    const Vec2 s{a[0] + t0 * d[0], a[1] + t0 * d[1]};
    const Vec2 e{(a[0] + t1 * d[0]) - s[0], (a[1] + t1 * d[1]) - s[1]};
    const auto n = static_cast<uint64_t>(std::ceil(std::max(std::fabs(e[0]), std::fabs(e[1]))));
    const auto last = static_cast<int64_t>(res) - 1;
    // At least one step, so a zero-length edge paints its single pixel without dividing by zero.
    const float steps = static_cast<float>(std::max<uint64_t>(n, 1));
    for (uint64_t k = 0; k <= n; ++k) {
        const float t = static_cast<float>(k) / steps;
        // Clamping keeps points on the far border inside: at res 8 an edge along x = 8 lands in
        // column 7.
        const int64_t x = std::clamp<int64_t>(static_cast<int64_t>(std::floor(s[0] + e[0] * t)), 0, last);
        const int64_t y = std::clamp<int64_t>(static_cast<int64_t>(std::floor(s[1] + e[1] * t)), 0, last);
        const uint8_t colour[4] = {224, 231, 239, 255};
        std::copy(colour, colour + 4, wire.begin() + (y * res + x) * 4);
    }
}

}  // namespace one_pass

inline OnePassRaster rasterize_one_pass(const Model& model, uint64_t material, uint32_t channel, const Options& o,
                                        const TriangleComponents* components) {
    const uint32_t res = o.resolution;
    const uint64_t pixels = uint64_t{res} * res;
    OnePassRaster out;
    out.covered.assign(pixels, 0);
    if (o.uv) out.wireframe.assign(pixels * 4, 0);
    for (size_t t = 0; t < model.triangles.size(); ++t) {
        const Triangle& tri = model.triangles[t];
        // Only triangles of the requested material whose object is in the selection take part; the
        // rest are skipped without error.
        if (tri.material != material ||
            std::find(o.objects.begin(), o.objects.end(), tri.object) == o.objects.end()) {
            continue;
        }
        const UvTriple* uv = tri.uvs.find(channel);
        if (uv == nullptr) continue;
        bool finite = true;
        // A NaN or infinite corner drops the triangle silently.
        for (const Vec2& c : *uv) finite = finite && std::isfinite(c[0]) && std::isfinite(c[1]);
        if (!finite) continue;
        float lo[2], hi[2];
        for (int a = 0; a < 2; ++a) {
            lo[a] = std::min({(*uv)[0][a], (*uv)[1][a], (*uv)[2][a]});
            hi[a] = std::max({(*uv)[0][a], (*uv)[1][a], (*uv)[2][a]});
            // Magnitudes above 1e6 fail the whole raster (1e6 itself passes), returning at once
            // whatever earlier triangles filled.
            if (std::max(std::fabs(lo[a]), std::fabs(hi[a])) > 1e6f) {
                out.error = "源 UV 坐标过大，无法可靠地重复寻址";
                return out;
            }
        }
        // Tiles are the integer cells [floor(lo), ceil(hi)) the UV box touches; a box flat on an
        // integer line, such as u = 2 exactly, has floor = ceil and so no tile at all.
        const auto tx0 = static_cast<int32_t>(std::floor(lo[0])), tx1 = static_cast<int32_t>(std::ceil(hi[0]));
        const auto ty0 = static_cast<int32_t>(std::floor(lo[1])), ty1 = static_cast<int32_t>(std::ceil(hi[1]));
        if (tx1 - 1 < tx0 || ty1 - 1 < ty0) continue;
        // Tile count is the width times the height of the tile range: 1025 × 1 or 32 × 33 fails,
        // 1024 × 1 and 32 × 32 pass.
        if (int64_t{tx1 - tx0} * (ty1 - ty0) > 1024) {
            out.error = "单个三角形跨越超过 1024 个 UV 平铺单元，无法安全烘焙";
            return out;
        }
        for (int32_t tv = ty0; tv < ty1; ++tv) {
            for (int32_t tu = tx0; tu < tx1; ++tu) {
                Vec2 c[3];
                for (int i = 0; i < 3; ++i) c[i] = uv_to_pixel((*uv)[i], tu, tv, res);
                if (o.uv) {
                    for (int i = 0; i < 3; ++i) one_pass::wire_edge(out.wireframe, res, c[i], c[(i + 1) % 3]);
                }
                // Once truncated, the remaining copies still draw their edges but add no coverage.
                if (out.truncated) continue;
                // Twice the signed area in pixel space; a near-zero value marks a degenerate copy,
                // skipped after its edges are drawn.
                const float d = (c[1][0] - c[0][0]) * (c[2][1] - c[0][1]) - (c[2][0] - c[0][0]) * (c[1][1] - c[0][1]);
                if (std::fabs(d) < 1e-10f) continue;
                auto span = [&](int axis) {
                    const float mn = std::min({c[0][axis], c[1][axis], c[2][axis]});
                    const float mx = std::max({c[0][axis], c[1][axis], c[2][axis]});
                    // The copy's box in whole pixels, clamped to [0, res], so copies outside the
                    // image give an empty range.
                    return std::pair<int64_t, int64_t>{std::clamp<int64_t>(static_cast<int64_t>(std::floor(mn)), 0, res),
                                                       std::clamp<int64_t>(static_cast<int64_t>(std::ceil(mx)), 0, res)};
                };
                const auto [x_begin, x_end] = span(0);
                const auto [y_begin, y_end] = span(1);
                for (int64_t y = y_begin; y < y_end && !out.truncated; ++y) {
                    for (int64_t x = x_begin; x < x_end && !out.truncated; ++x) {
                        const float px = (static_cast<float>(x) + 0.5f) - c[0][0];
                        const float py = (static_cast<float>(y) + 0.5f) - c[0][1];
                        const float w1 = ((c[2][1] - c[0][1]) * px - (c[2][0] - c[0][0]) * py) / d;
                        const float w2 = ((c[1][0] - c[0][0]) * py - (c[1][1] - c[0][1]) * px) / d;
                        const float w0 = (1.0f - w1) - w2;
                        // The small negative tolerance lets a centre on an edge count for both
                        // triangles; the negated test also rejects NaN weights.
                        if (!(w0 >= -1e-6f && w1 >= -1e-6f && w2 >= -1e-6f)) continue;
                        const auto p = static_cast<uint32_t>(y * res + x);
                        // The first triangle to hit a pixel owns it; later hits only count as
                        // shared.
                        if (out.covered[p] == 0) {
                            out.covered[p] = 1;
                            Vec3 n = one_pass::mix(tri.normals, w0, w1, w2);
                            // A zero interpolated normal falls back to the face normal, the cross
                            // product of the edges from corner 0; for collinear corners that is
                            // zero too.
                            if (n == Vec3{0, 0, 0}) {
                                const Vec3& a = tri.positions[0];
                                const Vec3 e1{tri.positions[1][0] - a[0], tri.positions[1][1] - a[1], tri.positions[1][2] - a[2]};
                                const Vec3 e2{tri.positions[2][0] - a[0], tri.positions[2][1] - a[1], tri.positions[2][2] - a[2]};
                                n = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
                            }
                            // The object id keeps only its low 32 bits.
                            out.surfaces.push_back(Surface{one_pass::mix(tri.positions, w0, w1, w2),
                                                           static_cast<uint32_t>(tri.object), normalize_or_zero(n), p});
                            // Triangles past the end of the component list use their own index.
                            if (components) out.components.push_back(t < components->size() ? (*components)[t] : t);
                            continue;
                        }
                        out.sharedSamples += 1;
                        // One bit per pixel, (pixels + 63) / 64 words, created at the first repeat
                        // hit.
                        if (!out.shared) out.shared.emplace((pixels + 63) / 64, 0);
                        uint64_t& word = (*out.shared)[p >> 6];
                        if ((word >> (p & 63) & 1) == 0) {
                            word |= uint64_t{1} << (p & 63);
                            // Truncation comes when the last pixel first becomes shared, ending
                            // both pixel loops of this copy.
                            out.truncated = ++out.sharedPixels == pixels;
                        }
                    }
                }
            }
        }
    }
    return out;
}

}  // namespace veko::testing
