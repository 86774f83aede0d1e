/*
 * Builds and encodes one material's curvature map. A pixel → surface table is built first. Each
 * covered surface's estimate is then computed in parallel from its wrapped eight-neighbourhood.
 * Margin pixels then copy their nearest covered pixel's value. encode_curvature_map runs
 * compute_curvature_map and turns each float into grey RGBA, with separate convex and concave
 * gains. The table, mask and component labels are only read during the parallel pass.
 */
#include "bake/curvature_map.hpp"

#include <array>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "bake/fresh_buffer.hpp"

namespace veko {
namespace {

// Table entry for a pixel that no surface claims.
constexpr uint32_t kNoSurface = 0xFFFFFFFFu;

Vec3 normalize_or_zero(const Vec3& n) {
    const float r = 1.0f / std::sqrt((n[0] * n[0] + n[1] * n[1]) + n[2] * n[2]);
    // A zero-length normal gives r = inf and a NaN normal gives NaN, so both become the zero
    // vector instead of spreading NaN into the samples.
    if (!std::isfinite(r) || !(r > 0.0f)) return {0.0f, 0.0f, 0.0f};
    return {n[0] * r, n[1] * r, n[2] * r};
}

// The pixel → surface table; with a mask only uniquely covered pixels get their surface.
std::vector<uint32_t> surface_table(const CurvatureInput& in) {
    std::vector<uint32_t> table = filled_buffer<uint32_t>(in.pixelCount, kNoSurface);
    for (size_t k = 0; k < in.surfaces.size(); ++k) {
        const uint32_t pixel = in.surfaces[k].pixel;
        // When several surfaces land on one pixel, the later index overwrites the earlier, so the
        // table keeps the last one.
        if (pixel >= in.pixelCount) continue;
        if (in.mask && (*in.mask)[pixel] != 255) continue;
        table[pixel] = static_cast<uint32_t>(k);
    }
    return table;
}

// Four edge neighbours, then four diagonals; the fixed order keeps the float sum, and so the
// output bytes, reproducible.
constexpr std::array<std::array<int32_t, 2>, 8> kNeighbours{
    {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};

// The estimate at surface k, or 0.5 when no neighbour counts.
float estimate_at(const CurvatureInput& in, const std::vector<uint32_t>& table, size_t k) {
    const Surface& centre = in.surfaces[k];
    const Vec3 c = centre.position;
    const Vec3 nc = normalize_or_zero(centre.normal);
    const int64_t res = in.resolution;
    // Example: resolution 4 and pixel 7 give row 1, column 3.
    const int64_t row = centre.pixel / in.resolution;
    const int64_t column = centre.pixel % in.resolution;

    std::array<float, 8> samples{};
    std::array<double, 8> distances{};
    size_t m = 0;
    for (const auto& [dx, dy] : kNeighbours) {
        // Adding res before the modulo keeps the index non-negative, so column 0 with dx −1 gives
        // (0 − 1 + 4) % 4 = 3, the opposite border.
        const int64_t x = (column + dx + res) % res;
        const int64_t y = (row + dy + res) % res;
        const uint32_t j = table[static_cast<size_t>(x + res * y)];
        if (j == kNoSurface) continue;
        const Surface& other = in.surfaces[j];
        if (other.objectId != centre.objectId) continue;
        if (in.components && (*in.components)[j] != (*in.components)[k]) continue;
        const Vec3 dp{other.position[0] - c[0], other.position[1] - c[1], other.position[2] - c[2]};
        const float s2 = (dp[0] * dp[0] + dp[1] * dp[1]) + dp[2] * dp[2];
        // A neighbour at the same position would divide by zero below, so it is skipped.
        if (s2 <= 1e-20f) continue;
        const float d = std::sqrt(s2);
        const Vec3 nj = normalize_or_zero(other.normal);
        const Vec3 dn{nj[0] - nc[0], nj[1] - nc[1], nj[2] - nc[2]};
        // The normal change projected on the unit step. For a sphere of radius R, dn = dp / R, so
        // the sample is d / R: positive for convex and negative for concave.
        samples[m] = ((dn[0] * dp[0] + dn[1] * dp[1]) + dn[2] * dp[2]) / d;
        distances[m] = static_cast<double>(d);
        ++m;
    }
    if (m == 0) return 0.5f;

    std::array<double, 8> sorted = distances;
    sort_f64_ascending(std::span<double>(sorted.data(), m));
    // Outlier cut at three times the median distance (the upper median for even m). Example:
    // distances 1, 1, 1, 10 give sorted[2] = 1 and threshold 3, which drops the 10.
    const double threshold = 3.0 * sorted[m / 2];
    float sum = 0.0f;
    uint32_t count = 0;
    for (size_t i = 0; i < m; ++i) {
        if (distances[i] > threshold) continue;
        sum += samples[i];
        ++count;
    }
    // count is at least 1 because the median element never exceeds three times itself.
    const float mean = sum / static_cast<float>(count);
    // Example: a mean of 0.05 maps to 0.8 and −0.05 to 0.2; out-of-range results are left for the
    // encoder's clamp.
    return mean * 6.0f + 0.5f;
}

}  // namespace

// Moves each value left only past strictly larger ones, so equal values keep their order. Calls
// here sort at most eight entries.
void sort_f64_ascending(std::span<double> values) {
    for (size_t i = 1; i < values.size(); ++i) {
        const double v = values[i];
        size_t j = i;
        while (j > 0 && values[j - 1] > v) {
            values[j] = values[j - 1];
            --j;
        }
        values[j] = v;
    }
}

std::vector<float> compute_curvature_map(const CurvatureInput& in) {
    std::vector<float> values = filled_buffer<float>(in.pixelCount, 0.5f);
    // A zero resolution must return before estimate_at, which divides and takes a modulo by it.
    // Uncovered pixels stay 0.5 (flat).
    if (in.resolution == 0 || in.pixelCount == 0) return values;
    const std::vector<uint32_t> table = surface_table(in);

    // Each surface writes only its own pixel and reads only the inputs, so the split over the pool gives
    // the same bytes as one pass in surface order.
    tbb::parallel_for(tbb::blocked_range<size_t>(0, in.surfaces.size(), 4096), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t k = r.begin(); k < r.end(); ++k) {
            const uint32_t pixel = in.surfaces[k].pixel;
            if (pixel >= in.pixelCount) continue;
            if (in.mask && (*in.mask)[pixel] != 255) continue;
            values[pixel] = estimate_at(in, table, k);
        }
    });

    // Margin: a source is always a covered pixel, which shows itself, so the copy order does not matter.
    const size_t pixels = std::min<size_t>(in.nearest.size(), values.size());
    for (size_t p = 0; p < pixels; ++p) {
        const uint32_t source = in.nearest[p];
        // A pixel whose source is kNoCoveredPixel or out of range keeps its current value.
        if (source != kNoCoveredPixel && source < values.size()) values[p] = values[source];
    }
    return values;
}

RgbaMap encode_curvature_map(const CurvatureInput& in, float convex_strength, float concave_strength,
                             uint8_t bits) {
    const std::vector<float> values = compute_curvature_map(in);
    // Example: v = 0.7 with convex strength 2 gives 0.9, and v = 0.3 with concave strength 2 gives
    // 0.1.
    const auto grey = [&](float v) {
        const float f = v - 0.5f;
        const float k = f >= 0.0f ? convex_strength : concave_strength;
        return k * f + 0.5f;  // q8/q16 clamp to 0…1
    };
    if (bits == 16) {
        // Prefilled at the maximum so alpha stays opaque; only the three colour channels are
        // overwritten per pixel.
        Rgba16Samples out = filled_buffer<uint16_t>(values.size() * 4, 65535);
        for (size_t p = 0; p < values.size(); ++p) {
            const uint16_t g = q16(grey(values[p]));
            out[p * 4] = out[p * 4 + 1] = out[p * 4 + 2] = g;
        }
        return out;
    }
    // Any bits value other than 16 takes this 8-bit path.
    Rgba8Samples out = filled_buffer<uint8_t>(values.size() * 4, 255);
    for (size_t p = 0; p < values.size(); ++p) {
        const uint8_t g = q8(grey(values[p]));
        out[p * 4] = out[p * 4 + 1] = out[p * 4 + 2] = g;
    }
    return out;
}

}  // namespace veko
