/*
 * Checks the encoders that turn per-pixel Surface samples into RGBA maps at 8 or 16 bits, along
 * with mask_unique_pixels and the gray quantisers. NearestCoveredIndex gives each pixel the
 * covered pixel it copies: itself when covered, or kNoCoveredPixel for background. Margin pixels
 * therefore repeat their source's colour, and background pixels come out as all zeros.
 * Quantisation clamps to [0, 1], scales, rounds halves up, and sends NaN to 0.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "bake/map_encoders.hpp"

namespace veko {
namespace {

using Rgba8 = std::array<uint8_t, 4>;
using Rgba16 = std::array<uint16_t, 4>;

// std::get throws if the map holds the other sample width, so each call also checks which width
// the encoder chose.
template <class Samples>
auto pixel(const RgbaMap& map, size_t p) {
    const auto& s = std::get<Samples>(map);
    return std::array<typename Samples::value_type, 4>{s[4 * p], s[4 * p + 1], s[4 * p + 2], s[4 * p + 3]};
}

Surface at_pixel(uint32_t p, Vec3 normal, Vec3 position = {}) { return Surface{position, 0, normal, p}; }

// Three pixels: 0 covered, 1 a margin pixel of 0, 2 background.
const NearestCoveredIndex kCoveredMarginBackground{0, 0, kNoCoveredPixel};

TEST(MapEncoders, NormalsAsColours) {
    const float nan = std::nanf("");
    struct Case {
        Vec3 normal;
        Rgba8 colour8;
        Rgba16 colour16;
    };
    const Case cases[] = {
        {{0, 0, 1}, {128, 128, 255, 255}, {32768, 32768, 65535, 65535}},
        {{0, 0, 2}, {128, 128, 255, 255}, {32768, 32768, 65535, 65535}},
        {{0, 0, -1}, {128, 128, 0, 255}, {32768, 32768, 0, 65535}},
        {{1, 1, 0}, {218, 218, 128, 255}, {55938, 55938, 32768, 65535}},
        {{0, 0, 0}, {128, 128, 128, 255}, {32768, 32768, 32768, 65535}},
        {{nan, 0, 1}, {128, 128, 128, 255}, {32768, 32768, 32768, 65535}},
    };
    for (const Case& c : cases) {
        const Surface s[] = {at_pixel(0, c.normal)};
        const RgbaMap map8 = encode_vector_map(s, kCoveredMarginBackground, 8);
        const RgbaMap map16 = encode_vector_map(s, kCoveredMarginBackground, 16);
        for (size_t p : {0, 1}) {
            EXPECT_EQ(pixel<Rgba8Samples>(map8, p), c.colour8) << c.normal[0] << " " << c.normal[2];
            EXPECT_EQ(pixel<Rgba16Samples>(map16, p), c.colour16) << c.normal[0] << " " << c.normal[2];
        }
        EXPECT_EQ(pixel<Rgba8Samples>(map8, 2), (Rgba8{0, 0, 0, 0}));
        EXPECT_EQ(pixel<Rgba16Samples>(map16, 2), (Rgba16{0, 0, 0, 0}));
    }
}

// Each channel is (position − minimum)/extent, clamped. For example, {1,1,8} over extent {2,4,8}
// gives 0.5, 0.25 and 1, so 127.5 → 128, 63.75 → 64 and 255. A −1 clamps to 0, and 5/4 clamps to
// 255.
TEST(MapEncoders, PositionsWithinBounds) {
    struct Case {
        Vec3 position;
        Vec3 minimum, extent;
        Rgba8 colour8;
        Rgba16 colour16;
    };
    const Case cases[] = {
        {{1, 1, 8}, {0, 0, 0}, {2, 4, 8}, {128, 64, 255, 255}, {32768, 16384, 65535, 65535}},
        {{-1, 5, 8}, {0, 0, 0}, {2, 4, 8}, {0, 255, 255, 255}, {0, 65535, 65535, 65535}},
        // A model flat in z: its extent is 1e-12 and blue stays 0, also for an interpolated position that
        // rounding put one unit above or below the plane.
        {{1, 1, 3}, {0, 0, 3}, {2, 4, 1e-12f}, {128, 64, 0, 255}, {32768, 16384, 0, 65535}},
        {{1, 1, std::nextafter(3.0f, 4.0f)}, {0, 0, 3}, {2, 4, 1e-12f}, {128, 64, 0, 255}, {32768, 16384, 0, 65535}},
        {{1, 1, std::nextafter(3.0f, 2.0f)}, {0, 0, 3}, {2, 4, 1e-12f}, {128, 64, 0, 255}, {32768, 16384, 0, 65535}},
    };
    for (const Case& c : cases) {
        const Surface s[] = {at_pixel(0, {0, 0, 1}, c.position)};
        const RgbaMap map8 = encode_position_map(s, kCoveredMarginBackground, c.minimum, c.extent, 8);
        const RgbaMap map16 = encode_position_map(s, kCoveredMarginBackground, c.minimum, c.extent, 16);
        for (size_t p : {0, 1}) {
            EXPECT_EQ(pixel<Rgba8Samples>(map8, p), c.colour8);
            EXPECT_EQ(pixel<Rgba16Samples>(map16, p), c.colour16);
        }
        EXPECT_EQ(pixel<Rgba8Samples>(map8, 2), (Rgba8{0, 0, 0, 0}));
    }
}

// Only pixel 0 is marked in the mask. Margin pixel 1 follows its source's mark, so pixels 0 and 1
// keep the map colour. The shared pixel 2, its margin pixel 3 and background pixel 4 all get the
// fill.
TEST(MapEncoders, UniqueVariantFollowsTheSourcePixel) {
    // Pixels: 0 covered unique, 1 margin of 0, 2 covered shared, 3 margin of 2, 4 background.
    const NearestCoveredIndex nearest{0, 0, 2, 2, kNoCoveredPixel};
    const std::vector<uint8_t> mask{255, 0, 0, 0, 0};
    const Surface s[] = {at_pixel(0, {1, 1, 0}), at_pixel(2, {0, 0, -1})};
    const RgbaMap map8 = encode_vector_map(s, nearest, 8);
    const RgbaMap map16 = encode_vector_map(s, nearest, 16);
    // Of the two fills passed, an 8-bit map takes the first and a 16-bit map takes the second, as
    // the expected values below show.
    const RgbaMap unique8 = mask_unique_pixels(map8, nearest, mask, {128, 128, 255, 0}, {1, 2, 3, 0});
    const RgbaMap unique16 = mask_unique_pixels(map16, nearest, mask, {9, 9, 9, 0}, {32768, 32768, 65535, 0});
    for (size_t p : {0, 1}) {
        EXPECT_EQ(pixel<Rgba8Samples>(unique8, p), (Rgba8{218, 218, 128, 255}));
        EXPECT_EQ(pixel<Rgba16Samples>(unique16, p), pixel<Rgba16Samples>(map16, p));
    }
    for (size_t p : {2, 3, 4}) {
        EXPECT_EQ(pixel<Rgba8Samples>(unique8, p), (Rgba8{128, 128, 255, 0})) << p;
        EXPECT_EQ(pixel<Rgba16Samples>(unique16, p), (Rgba16{32768, 32768, 65535, 0})) << p;
    }
    EXPECT_EQ(pixel<Rgba8Samples>(map8, 2), (Rgba8{128, 128, 0, 255}));  // the source image is unchanged
}

TEST(MapEncoders, QuantisationRoundsHalvesUp) {
    EXPECT_EQ(q8(0.5f), 128);
    EXPECT_EQ(q16(0.5f), 32768);
    EXPECT_EQ(q8(1.0f), 255);
    EXPECT_EQ(q8(-0.0f), 0);
    EXPECT_EQ(q8(std::nanf("")), 0);
    EXPECT_EQ(q16(INFINITY), 65535);
    EXPECT_EQ(q8(0.49999997f / 255.0f), 0);
    EXPECT_EQ(q8(1.5f / 255.0f), 2);
}

TEST(GrayQuantisers, DitheredEightBits) {
    const NearestCoveredIndex identity{0, 1, 2, 3, 4, 5};
    const std::vector<float> half(6, 0.5f);
    // 0.5 × 255 = 127.5 sits on a rounding boundary, so each pixel's own dither offset pushes it
    // to 127 or 128.
    EXPECT_EQ(quantize_gray8(identity, half, 1.0f), (std::vector<uint8_t>{127, 128, 127, 128, 128, 127}));
    // Checks only float arithmetic on fixed numbers; no encoder is called.
    EXPECT_NEAR(((49194.0f / 65536 + 0.0f) - 1.0f) / 255.0f, -0.000977879f, 1e-9f);

    // Values equal to the background are not dithered, and neither is background.
    const NearestCoveredIndex some{0, 0, 0, kNoCoveredPixel, 0, kNoCoveredPixel};
    // Pixels marked kNoCoveredPixel take the background value, here 1.0 → 255 and 0.0 → 0.
    EXPECT_EQ(quantize_gray8(some, std::vector<float>(6, 1.0f), 1.0f), std::vector<uint8_t>(6, 255));
    EXPECT_EQ(quantize_gray8(some, std::vector<float>(6, 0.0f), 0.0f), std::vector<uint8_t>(6, 0));
    // Margin pixels copying one source get their own offsets.
    EXPECT_EQ(quantize_gray8(NearestCoveredIndex(6, 0), half, 1.0f),
              (std::vector<uint8_t>{127, 128, 127, 128, 128, 127}));
    EXPECT_EQ(quantize_dither(0.5f, 0.5f, 0), 128);
}

TEST(GrayQuantisers, SixteenBitsWithoutDither) {
    const NearestCoveredIndex nearest{0, 1, 2, 3, 0, kNoCoveredPixel};
    const std::vector<float> values{0.5f, 2.0f, -0.5f, std::nanf(""), 0, 0};
    // With no dither, 0.5 → 32768, 2.0 clamps to 65535, −0.5 and NaN give 0, pixel 4 copies source
    // 0, and the background pixel takes 1.0 → 65535.
    EXPECT_EQ(quantize_gray16(nearest, values, 1.0f), (std::vector<uint16_t>{32768, 65535, 0, 0, 32768, 65535}));
}

}  // namespace
}  // namespace veko
