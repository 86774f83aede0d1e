#pragma once
// Per-pixel float data of one material turned into map samples: RGBA encoders of directions and positions
// (8 or 16 bits), the unique variant of an RGBA map, and the grey quantisers. Every encoder applies the
// margin through the material's NearestCoveredIndex: a covered pixel shows its own value, a margin pixel
// its source's, a pixel without a source stays background.

#include <array>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "bake/margin_index.hpp"
#include "model/surface.hpp"
#include "model/model.hpp"

namespace veko {

// An RGBA map, 4 samples per pixel in pixel-index order: 8-bit or 16-bit samples.
using Rgba8Samples = std::vector<uint8_t>;
using Rgba16Samples = std::vector<uint16_t>;
using RgbaMap = std::variant<Rgba8Samples, Rgba16Samples>;

// nearest(clamp(v, 0, 1) × 255) with halves away from zero; NaN gives 0.
uint8_t q8(float v);
// nearest(clamp(v, 0, 1) × 65535) with halves away from zero; NaN gives 0.
uint16_t q16(float v);

// The surfaces' normals as directions remapped from −1…1 to 0…1 (a zero or non-finite length gives grey),
// alpha at maximum. `bits` 16 gives the 16-bit form, any other value the 8-bit form.
RgbaMap encode_vector_map(std::span<const Surface> surfaces, const NearestCoveredIndex& nearest, uint8_t bits);

// The surfaces' positions as (position − minimum) ÷ extent per axis, clamped to 0…1, alpha at maximum.
RgbaMap encode_position_map(std::span<const Surface> surfaces, const NearestCoveredIndex& nearest,
                            const Vec3& minimum, const Vec3& extent, uint8_t bits);

// A copy of `image` in which every pixel not backed by a uniquely mapped source (mask byte 255) shows the
// neutral colour (neutral8 or neutral16 after the image's form; their alpha is 0).
RgbaMap mask_unique_pixels(const RgbaMap& image, const NearestCoveredIndex& nearest,
                           std::span<const uint8_t> unique_mask, const std::array<uint8_t, 4>& neutral8,
                           const std::array<uint16_t, 4>& neutral16);

// One dithered 8-bit grey sample of value v at pixel p; v equal to background is not dithered.
uint8_t quantize_dither(float v, float background, uint64_t pixel);

// Grey planes, one sample per entry of `nearest`; `values` holds one float per pixel.
std::vector<uint8_t> quantize_gray8(const NearestCoveredIndex& nearest, std::span<const float> values,
                                    float background);
std::vector<uint16_t> quantize_gray16(const NearestCoveredIndex& nearest, std::span<const float> values,
                                      float background);
// The 16-bit grey plane in the byte form the PNG saver takes (little-endian samples), quantised straight
// into it.
std::vector<uint8_t> quantize_gray16_bytes(const NearestCoveredIndex& nearest, std::span<const float> values,
                                           float background);

}  // namespace veko
