/*
 * Tests for the value-map helpers, each called directly on small inputs: the ray bias taken from
 * model bounds and ray distance, margin filling and shared-pixel masking, strength and contrast
 * reshaping of AO and thickness values, and the progress throttle of a traced pass.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "bake/gpu_maps.hpp"
#include "bake/gpu_value_maps.hpp"
#include "bake/pass_progress.hpp"

namespace veko {
namespace {

TEST(GpuValueMaps, RayBiasFollowsTheDiagonalWithinItsLimits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        Bounds bounds;
        float distance;
        float bias;
    } cases[] = {
        {{{0, 0, 0}, {3, 4, 0}}, 1.0f, 5.0f * 1e-5f},       // diagonal term
        {{{0, 0, 0}, {3, 4, 0}}, 1e-3f, 1e-3f * 0.01f},     // distance term smaller
        {{{0, 0, 0}, {0, 0, 0}}, 1.0f, 1e-7f},              // flat point: the floor
        {{{nan, 0, 0}, {1, 1, 1}}, 1.0f, 1e-7f},            // NaN diagonal: the floor
    };
    // The (3, 4, 0) box has diagonal 5, so the first case expects 5 × 1e-5. At distance 1e-3 the
    // distance term 1e-5 is smaller and is the one expected. A zero or NaN diagonal falls to the
    // 1e-7 floor.
    for (const auto& c : cases) EXPECT_EQ(ray_bias(c.bounds, c.distance), c.bias);
}

TEST(GpuValueMaps, MarginCopiesAndMasksWorkInPlaceOrOnACopy) {
    std::vector<float> values{0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    // Each entry names the pixel whose value is copied in. Pixel 1 takes pixel 0's value, pixel 3
    // takes pixel 4's, and pixel 2, with no covered pixel, keeps 0.3.
    const NearestCoveredIndex nearest{0, 0, kNoCoveredPixel, 4, 4};
    fill_margin_values(values, nearest);
    EXPECT_EQ(values, (std::vector<float>{0.1f, 0.1f, 0.3f, 0.5f, 0.5f}));

    const std::vector<uint8_t> mask{255, 0, 255, 1, 255};
    // Only 255 keeps a value; 0 and 1 both count as shared. The fill goes into a returned copy,
    // while mask_shared_ao writes white in place.
    EXPECT_EQ(mask_shared_values(values, mask, 0.0f), (std::vector<float>{0.1f, 0.0f, 0.3f, 0.0f, 0.5f}));
    mask_shared_ao(values, mask);
    EXPECT_EQ(values, (std::vector<float>{0.1f, 1.0f, 0.3f, 1.0f, 0.5f}));
}

TEST(GpuValueMaps, StrengthAndContrastAdjustments) {
    const std::vector<float> raw{-0.5f, 0.25f, 0.5f, 2.0f};
    std::vector<float> same = raw;
    adjust_ao_values(same, 1.0f, 1.0f);
    adjust_thickness_values(same, 1.0f, 1.0f);
    EXPECT_EQ(same, raw);  // neutral settings leave even out-of-range values alone

    std::vector<float> ao = raw;
    adjust_ao_values(ao, 0.0f, 1.0f);
    EXPECT_EQ(ao, (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
    ao = raw;
    adjust_ao_values(ao, 1.0f, 2.0f);
    // Contrast 2 squares each value and clamps to [0, 1]: 0.25 gives 0.0625, 0.5 gives 0.25, and
    // -0.5 and 2 clamp to 0 and 1.
    EXPECT_EQ(ao, (std::vector<float>{0.0f, 0.0625f, 0.25f, 1.0f}));

    std::vector<float> thickness = raw;
    adjust_thickness_values(thickness, 2.0f, 1.0f);
    // Strength 2 doubles then clamps: 0.25 gives 0.5, 0.5 gives 1.0, and 2.0 stays at 1.
    EXPECT_EQ(thickness, (std::vector<float>{0.0f, 0.5f, 1.0f, 1.0f}));
}

TEST(GpuValueMaps, PassReportsEachWholePercentageOrAfterHalfASecond) {
    using namespace std::chrono_literals;
    const auto t0 = PassProgress::Clock::time_point{};
    PassProgress chunks{1000, t0, std::nullopt};
    std::vector<double> ao_fractions;
    // Each chunk's fraction of 1000 is scaled by 0.84, AO's share of the job's progress.
    for (uint64_t done : {256, 512, 768, 1000}) ao_fractions.push_back(*chunks.after_chunk(done, t0) * 0.84);
    EXPECT_EQ(ao_fractions, (std::vector<double>{256.0 / 1000 * 0.84, 512.0 / 1000 * 0.84, 768.0 / 1000 * 0.84,
                                                 0.84}));

    PassProgress fine{100000, t0, std::nullopt};
    EXPECT_EQ(fine.after_chunk(10, t0), 0.0001);  // the first chunk always reports
    // 20 of 100000 is still under the next whole percent and only 499 ms have passed, so nothing
    // is reported. At 1000 done, 1% is reached and reported after just 100 ms.
    EXPECT_EQ(fine.after_chunk(20, t0 + 499ms), std::nullopt);
    EXPECT_EQ(fine.after_chunk(30, t0 + 500ms), 0.0003);
    EXPECT_EQ(fine.after_chunk(1000, t0 + 600ms), 0.01);
}

}  // namespace
}  // namespace veko
