/*
 * Turns per-pixel bake data into map samples: RGBA encoders for normals and positions in 8 or 16
 * bits, a masking pass for the unique variant, and grey quantisers with optional dithering. Every
 * path clamps and rounds through quantize and resolves each pixel through the NearestCoveredIndex.
 * Margin pixels repeat their source and pixels without a source get the background. The RGBA path
 * fills covered pixels before copying margins, so each copy reads samples that are already
 * written.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bake/fresh_buffer.hpp"
#include "bake/map_encoders.hpp"

namespace veko {
namespace {

// nearest(clamp(v, 0, 1) × scale), halves away from zero, NaN to 0; without branches. x − ⌊x⌋ is exact for
// a float x ≥ 0 (⌊x⌋ is either 0 or at least half of x), so comparing it with 0.5 rounds correctly.
inline uint32_t quantize(float v, float scale) {
    // A NaN fails this comparison and becomes 0.
    v = v > 0.0f ? v : 0.0f;  // NaN and negatives
    v = v < 1.0f ? v : 1.0f;
    const float x = v * scale;
    const auto whole = static_cast<uint32_t>(x);
    // Example: v 0.5 with scale 255 gives x 127.5, whole 127 and remainder 0.5, so the result is
    // 128.
    return whole + (x - static_cast<float>(whole) >= 0.5f ? 1u : 0u);
}

inline Vec3 direction_colour(const Vec3& n) {
    const float length = std::sqrt((n[0] * n[0] + n[1] * n[1]) + n[2] * n[2]);
    const float r = 1.0f / length;
    // A zero length makes r infinite and a NaN component makes it NaN; both give mid-grey.
    // Example: (0, 0, 2) gives r 0.5 and colour (0.5, 0.5, 1).
    if (!(std::isfinite(r) && r > 0.0f)) return {0.5f, 0.5f, 0.5f};
    return {n[0] * r * 0.5f + 0.5f, n[1] * r * 0.5f + 0.5f, n[2] * r * 0.5f + 0.5f};
}

// Fills the pixels of the surfaces with colour(surface) and alpha at maximum, then copies every margin
// pixel's source into it. Sample = uint8_t or uint16_t.
template <class Sample, class Colour>
std::vector<Sample> encode_rgba(std::span<const Surface> surfaces, const NearestCoveredIndex& nearest,
                                Colour colour) {
    constexpr float kScale = sizeof(Sample) == 1 ? 255.0f : 65535.0f;
    constexpr Sample kOpaque = sizeof(Sample) == 1 ? 0xFF : 0xFFFF;
    const size_t pixels = nearest.size();
    // Pixels that no surface or margin source reaches stay all zero, alpha included.
    std::vector<Sample> out = filled_buffer<Sample>(pixels * 4, 0);
    Sample* const samples = out.data();
    for (const Surface& s : surfaces) {
        // Out-of-range surface pixels are dropped; when two surfaces share a pixel, the later one
        // wins.
        if (s.pixel >= pixels) continue;
        const Vec3 c = colour(s);
        Sample* px = samples + size_t{s.pixel} * 4;
        px[0] = static_cast<Sample>(quantize(c[0], kScale));
        px[1] = static_cast<Sample>(quantize(c[1], kScale));
        px[2] = static_cast<Sample>(quantize(c[2], kScale));
        px[3] = kOpaque;
    }
    // This runs after every surface is written, so each margin pixel copies its source's finished
    // samples; covered pixels (c == p) and pixels without a source are left alone.
    for (size_t p = 0; p < pixels; ++p) {
        const uint32_t c = nearest[p];
        if (c == kNoCoveredPixel || c == p || c >= pixels) continue;
        std::memcpy(samples + p * 4, samples + size_t{c} * 4, 4 * sizeof(Sample));
    }
    return out;
}

template <class Colour>
RgbaMap encode_rgba_map(std::span<const Surface> surfaces, const NearestCoveredIndex& nearest, uint8_t bits,
                        Colour colour) {
    if (bits == 16) return encode_rgba<uint16_t>(surfaces, nearest, colour);
    return encode_rgba<uint8_t>(surfaces, nearest, colour);
}

template <class Sample>
std::vector<Sample> mask_samples(const std::vector<Sample>& image, const NearestCoveredIndex& nearest,
                                 std::span<const uint8_t> mask, const std::array<Sample, 4>& neutral) {
    std::vector<Sample> out;
    reserve_huge(out, image.size());
    out.assign(image.begin(), image.end());
    const size_t pixels = std::min(nearest.size(), out.size() / 4);
    for (size_t p = 0; p < pixels; ++p) {
        const uint32_t c = nearest[p];
        // A pixel keeps its samples only when its source, which is the pixel itself for a covered
        // pixel, is flagged 255; pixels without a source get the neutral colour as well.
        if (c != kNoCoveredPixel && c < mask.size() && mask[c] == 255) continue;
        std::memcpy(out.data() + p * 4, neutral.data(), 4 * sizeof(Sample));
    }
    return out;
}

// Calls put(p, sample) for every pixel p in index order with its 16-bit grey sample.
template <class Put>
void for_each_gray16(const NearestCoveredIndex& nearest, std::span<const float> values, float background, Put put) {
    const uint16_t empty = q16(background);
    for (size_t p = 0; p < nearest.size(); ++p) {
        const uint32_t c = nearest[p];
        // Unlike encode_rgba, this does not skip c == p: a covered pixel reads its own value.
        put(p, c == kNoCoveredPixel || c >= values.size() ? empty : q16(values[c]));
    }
}

}  // namespace

uint8_t q8(float v) { return static_cast<uint8_t>(quantize(v, 255.0f)); }
uint16_t q16(float v) { return static_cast<uint16_t>(quantize(v, 65535.0f)); }

RgbaMap encode_vector_map(std::span<const Surface> surfaces, const NearestCoveredIndex& nearest, uint8_t bits) {
    return encode_rgba_map(surfaces, nearest, bits, [](const Surface& s) { return direction_colour(s.normal); });
}

RgbaMap encode_position_map(std::span<const Surface> surfaces, const NearestCoveredIndex& nearest,
                            const Vec3& minimum, const Vec3& extent, uint8_t bits) {
    // An axis on which the model is flat (its extent at the 1e-12 floor) encodes as 0. Positions interpolated
    // on such a plane differ from the bounds by rounding alone, and divided by the floor they would come out
    // as 0 or full scale at random.
    constexpr float kFlatExtent = 1e-12f;
    const bool flat[3] = {extent[0] <= kFlatExtent, extent[1] <= kFlatExtent, extent[2] <= kFlatExtent};
    return encode_rgba_map(surfaces, nearest, bits, [&](const Surface& s) {
        // Example: minimum 0, extent 2 and position 1 give 0.5; values beyond the bounds are
        // clamped later by quantize.
        return Vec3{flat[0] ? 0.0f : (s.position[0] - minimum[0]) / extent[0],
                    flat[1] ? 0.0f : (s.position[1] - minimum[1]) / extent[1],
                    flat[2] ? 0.0f : (s.position[2] - minimum[2]) / extent[2]};
    });
}

RgbaMap mask_unique_pixels(const RgbaMap& image, const NearestCoveredIndex& nearest,
                           std::span<const uint8_t> unique_mask, const std::array<uint8_t, 4>& neutral8,
                           const std::array<uint16_t, 4>& neutral16) {
    if (const auto* samples = std::get_if<Rgba8Samples>(&image)) {
        return mask_samples(*samples, nearest, unique_mask, neutral8);
    }
    return mask_samples(std::get<Rgba16Samples>(image), nearest, unique_mask, neutral16);
}

uint8_t quantize_dither(float v, float background, uint64_t pixel) {
    if (v == background) return q8(v);
    // Multiplies the pixel index by a fixed constant and takes two 16-bit windows, bits 40–55 of h
    // and of h plus a second constant, as the two noise terms.
    const uint64_t h = pixel * 0x3779B97F4A7C15ull;
    const auto a = static_cast<float>((h >> 40) & 0xFFFF);
    const auto b = static_cast<float>(((h + 0xC02AA9A40C565Eull) >> 40) & 0xFFFF);
    constexpr float kUnit = 1.0f / 65536.0f;
    // After scaling, a and b each lie in [0, 1), so d lies in [−1/255, 1/255): at most one 8-bit
    // step either way.
    const float d = ((b * kUnit + a * kUnit) - 1.0f) / 255.0f;
    return q8(v + d);
}

std::vector<uint8_t> quantize_gray8(const NearestCoveredIndex& nearest, std::span<const float> values,
                                    float background) {
    std::vector<uint8_t> plane = filled_buffer<uint8_t>(nearest.size(), 0);
    const uint8_t empty = q8(background);
    for (size_t p = 0; p < nearest.size(); ++p) {
        const uint32_t c = nearest[p];
        // The dither is seeded by the destination pixel p, not by the source, so margin pixels
        // that copy one value can quantise to different samples.
        plane[p] = c == kNoCoveredPixel || c >= values.size() ? empty : quantize_dither(values[c], background, p);
    }
    return plane;
}

std::vector<uint16_t> quantize_gray16(const NearestCoveredIndex& nearest, std::span<const float> values,
                                      float background) {
    std::vector<uint16_t> plane = filled_buffer<uint16_t>(nearest.size(), 0);
    for_each_gray16(nearest, values, background, [&](size_t p, uint16_t sample) { plane[p] = sample; });
    return plane;
}

std::vector<uint8_t> quantize_gray16_bytes(const NearestCoveredIndex& nearest, std::span<const float> values,
                                           float background) {
    std::vector<uint8_t> plane = filled_buffer<uint8_t>(nearest.size() * 2, 0);
    for_each_gray16(nearest, values, background, [&](size_t p, uint16_t sample) {
        // The low byte comes first.
        plane[2 * p] = static_cast<uint8_t>(sample & 0xFF);
        plane[2 * p + 1] = static_cast<uint8_t>(sample >> 8);
    });
    return plane;
}

}  // namespace veko
