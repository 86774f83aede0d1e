// The unwrap quality figures on hand-made layouts whose answers are known.
#include <gtest/gtest.h>

#include <limits>

#include "unwrap_metrics.hpp"

namespace {

using namespace veko;
using namespace veko::bench;

// A unit square in a tilted plane as two triangles over corners 0 1 2 3, with the UVs given per triangle.
std::vector<UnwrapFace> square(const UvTriple& first, const UvTriple& second) {
    const std::array<Vec3, 4> p{Vec3{0, 0, 0}, Vec3{0.6f, 0, 0.8f}, Vec3{0.6f, 1, 0.8f}, Vec3{0, 1, 0}};
    return {UnwrapFace{{0, 1, 2}, {p[0], p[1], p[2]}, first}, UnwrapFace{{0, 2, 3}, {p[0], p[2], p[3]}, second}};
}

TEST(UnwrapMetrics, AScaledCopyIsOneChartWithoutDistortion) {
    const auto faces = square({Vec2{0.1f, 0.1f}, Vec2{0.6f, 0.1f}, Vec2{0.6f, 0.6f}},
                              {Vec2{0.1f, 0.1f}, Vec2{0.6f, 0.6f}, Vec2{0.1f, 0.6f}});
    const auto charts = chart_numbers(faces);
    EXPECT_EQ(chart_count(charts), 1u);
    const DistortionFigures d = distortion_figures(faces, charts);
    EXPECT_NEAR(d.areaMean, 1.0, 1e-6);
    EXPECT_NEAR(d.areaWorst, 1.0, 1e-6);
    EXPECT_NEAR(d.angleMean, 1.0, 1e-6);
    EXPECT_NEAR(d.angleWorst, 1.0, 1e-6);
    EXPECT_EQ(d.flipped, 0u);
    EXPECT_EQ(corners_outside_unit_square(faces), 0u);
}

TEST(UnwrapMetrics, ASeamAlongTheSharedEdgeMakesTwoCharts) {
    // The second triangle is moved right: the diagonal's corners differ on its two sides.
    const auto faces = square({Vec2{0.1f, 0.1f}, Vec2{0.4f, 0.1f}, Vec2{0.4f, 0.4f}},
                              {Vec2{0.6f, 0.1f}, Vec2{0.9f, 0.4f}, Vec2{0.6f, 0.4f}});
    const auto charts = chart_numbers(faces);
    EXPECT_EQ(chart_count(charts), 2u);
    EXPECT_NE(charts[0], charts[1]);
    EXPECT_NEAR(distortion_figures(faces, charts).angleWorst, 1.0, 1e-6);
}

TEST(UnwrapMetrics, StretchAndUnevenScaleAreMeasured) {
    // Twice as wide as tall: every triangle's angle distortion is 2, its area share unchanged.
    const auto stretched = square({Vec2{0, 0}, Vec2{0.8f, 0}, Vec2{0.8f, 0.4f}}, {Vec2{0, 0}, Vec2{0.8f, 0.4f}, Vec2{0, 0.4f}});
    const DistortionFigures s = distortion_figures(stretched, chart_numbers(stretched));
    EXPECT_NEAR(s.angleMean, 2.0, 1e-5);
    EXPECT_NEAR(s.areaMean, 1.0, 1e-5);
    // The second triangle takes twice the UV area of the first: shares 2/3 and 4/3 of the chart's ratio,
    // so the area figures are 1.5 and 4/3, mean 17/12.
    const auto uneven = square({Vec2{0, 0}, Vec2{0.25f, 0}, Vec2{0.25f, 0.25f}},
                               {Vec2{0, 0}, Vec2{0.25f, 0.25f}, Vec2{-0.25f, 0.25f}});
    const DistortionFigures u = distortion_figures(uneven, chart_numbers(uneven));
    EXPECT_NEAR(u.areaMean, 17.0 / 12.0, 1e-5);
    EXPECT_NEAR(u.areaWorst, 17.0 / 12.0, 1e-5);
    EXPECT_EQ(corners_outside_unit_square(uneven), 1u);
}

TEST(UnwrapMetrics, CoverageCountsTexelCentresOnEdgesAndFlagsBadCorners) {
    // Lower-left half of a 4 x 4 atlas: centres with i + j <= 3, the diagonal's included.
    std::vector<UnwrapFace> faces{UnwrapFace{{0, 1, 2}, {}, {Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}}}};
    EXPECT_EQ(covered_texels(faces, 4, 4), 10u);
    faces[0].uvs[1] = {1.5f, 0};
    faces[0].uvs[2] = {0, std::numeric_limits<float>::quiet_NaN()};
    EXPECT_EQ(corners_outside_unit_square(faces), 2u);
}

}  // namespace
