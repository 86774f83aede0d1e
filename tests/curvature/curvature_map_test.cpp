#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include <tbb/global_control.h>

#include "bake/curvature_map.hpp"

namespace veko {
namespace {

// A small map under construction: surfaces by (column, row), with identity margin for covered pixels.
struct Grid {
    uint32_t resolution = 8;
    std::vector<Surface> surfaces;
    std::vector<uint64_t> components;
    NearestCoveredIndex nearest = NearestCoveredIndex(uint64_t{resolution} * resolution, kNoCoveredPixel);

    uint32_t pixel(uint32_t column, uint32_t row) const { return row * resolution + column; }

    void add(uint32_t column, uint32_t row, Vec3 position, Vec3 normal, uint32_t object = 0, uint64_t component = 0) {
        const uint32_t p = pixel(column, row);
        surfaces.push_back(Surface{position, object, normal, p});
        components.push_back(component);
        nearest[p] = p;
    }

    CurvatureInput input(bool with_components = true) const {
        CurvatureInput in{surfaces, nearest, nearest.size(), resolution, std::nullopt, std::nullopt};
        if (with_components) in.components = components;
        return in;
    }

    std::vector<float> values(bool with_components = true) const { return compute_curvature_map(input(with_components)); }
    float at(uint32_t column, uint32_t row) const { return values()[pixel(column, row)]; }
};

constexpr Vec3 kUp{0.0f, 0.0f, 1.0f};

// Every pixel covered by a plane z = 0.5 tilted in no way: normals vary in length only.
TEST(CurvatureMap, FlatPlaneIsExactlyMidGreyAtBothDepths) {
    Grid grid;
    for (uint32_t row = 0; row < grid.resolution; ++row) {
        for (uint32_t column = 0; column < grid.resolution; ++column) {
            const float length = 1.0f + static_cast<float>(column);  // lengths do not matter
            grid.add(column, row, {0.1f * column, 0.1f * row, 0.5f}, {0.0f, 0.0f, length});
        }
    }
    for (float v : grid.values()) ASSERT_EQ(v, 0.5f);
    const auto eight = std::get<Rgba8Samples>(encode_curvature_map(grid.input(), 3.0f, 0.5f, 8));
    const auto sixteen = std::get<Rgba16Samples>(encode_curvature_map(grid.input(), 3.0f, 0.5f, 16));
    ASSERT_EQ(eight.size(), 64u * 4);
    ASSERT_EQ(sixteen.size(), 64u * 4);
    for (size_t p = 0; p < 64; ++p) {
        EXPECT_EQ(eight[p * 4], 128);
        EXPECT_EQ(eight[p * 4 + 1], 128);
        EXPECT_EQ(eight[p * 4 + 2], 128);
        EXPECT_EQ(eight[p * 4 + 3], 255);
        EXPECT_EQ(sixteen[p * 4], 32768);
        EXPECT_EQ(sixteen[p * 4 + 3], 65535);
    }
}

// A patch of a sphere of radius 2 sampled in the middle of a 16² map; normals outward or inward.
Grid sphere_patch(float normal_sign) {
    Grid grid;
    grid.resolution = 16;
    grid.nearest.assign(256, kNoCoveredPixel);
    const float radius = 2.0f;
    for (uint32_t row = 4; row < 12; ++row) {
        for (uint32_t column = 4; column < 12; ++column) {
            const float theta = 0.05f * (static_cast<float>(column) - 8.0f);
            const float phi = 0.05f * (static_cast<float>(row) - 8.0f);
            const Vec3 n{std::sin(theta) * std::cos(phi), std::sin(phi), std::cos(theta) * std::cos(phi)};
            grid.add(column, row, {radius * n[0], radius * n[1], radius * n[2]},
                     {normal_sign * n[0], normal_sign * n[1], normal_sign * n[2]});
        }
    }
    return grid;
}

TEST(CurvatureMap, OutwardNormalsAreConvexAndInwardOnesConcave) {
    const std::vector<float> convex = sphere_patch(1.0f).values();
    const std::vector<float> concave = sphere_patch(-1.0f).values();
    for (uint32_t row = 4; row < 12; ++row) {
        for (uint32_t column = 4; column < 12; ++column) {
            const size_t p = row * 16 + column;
            // Texels 0.1 (straight) and 0.14 (diagonal) apart on radius 2: g ≈ d / R lies in 0.05 … 0.071.
            EXPECT_GE(convex[p], 0.5f + 6.0f * 0.049f) << column << "," << row;
            EXPECT_LE(convex[p], 0.5f + 6.0f * 0.072f) << column << "," << row;
            // Flipped normals flip every sample, so the value mirrors about 0.5.
            EXPECT_NEAR(concave[p] - 0.5f, 0.5f - convex[p], 1e-6f) << column << "," << row;
        }
    }
    EXPECT_EQ(convex[0], 0.5f);  // background
}

// The centre (3, 3) at the origin facing up, with one neighbour to its right at distance 1 whose normal
// points along +x: g = ((1, 0, 0) − (0, 0, 1)) · (1, 0, 0) / 1 = 1, so the value is 6.5 when it counts.
TEST(CurvatureMap, OnlyNeighboursOfTheSameObjectAndComponentCount) {
    struct Case {
        std::string name;
        uint32_t object;
        uint64_t component;
        bool with_components;
        float expected;
    };
    const std::vector<Case> cases = {
        {"same object and component", 0, 0, true, 6.5f},
        {"other object", 1, 0, true, 0.5f},
        {"other component", 0, 7, true, 0.5f},
        {"other component without component ids", 0, 7, false, 6.5f},
    };
    for (const auto& test : cases) {
        Grid grid;
        grid.add(3, 3, {0, 0, 0}, kUp);
        grid.add(4, 3, {1, 0, 0}, {1, 0, 0}, test.object, test.component);
        EXPECT_EQ(grid.values(test.with_components)[grid.pixel(3, 3)], test.expected) << test.name;
    }
    Grid alone;
    alone.add(3, 3, {0, 0, 0}, kUp);
    alone.add(5, 3, {1, 0, 0}, {1, 0, 0});  // two columns away: not a neighbour
    EXPECT_EQ(alone.at(3, 3), 0.5f);
    Grid same_place;
    same_place.add(3, 3, {0, 0, 0}, kUp);
    same_place.add(4, 3, {0, 0, 1e-11f}, {1, 0, 0});  // s² ≤ 1e-20
    EXPECT_EQ(same_place.at(3, 3), 0.5f);
}

// Each neighbour direction in turn, across the image border and inside it: the same geometry gives the
// same value, so the texture space wraps at all four borders and at the corners.
TEST(CurvatureMap, NeighboursWrapAroundTheImageBorders) {
    const int offsets[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    const uint32_t r = 8;
    for (const auto& [dx, dy] : offsets) {
        // Centre in the corner the offset leaves through, neighbour on the opposite side.
        const uint32_t cx = dx < 0 ? 0 : (dx > 0 ? r - 1 : 3);
        const uint32_t cy = dy < 0 ? 0 : (dy > 0 ? r - 1 : 3);
        const uint32_t nx = (cx + r + dx) % r, ny = (cy + r + dy) % r;
        Grid wrapped;
        wrapped.add(cx, cy, {0, 0, 0}, kUp);
        const Vec3 tilted{0.6f * static_cast<float>(dx), 0.6f * static_cast<float>(dy), 0.8f};
        wrapped.add(nx, ny, {static_cast<float>(dx), static_cast<float>(dy), 0.0f}, tilted);
        Grid inside;
        inside.add(3, 3, {0, 0, 0}, kUp);
        inside.add(3 + dx, 3 + dy, {static_cast<float>(dx), static_cast<float>(dy), 0.0f}, tilted);
        const float expected = inside.at(3, 3);
        EXPECT_NE(expected, 0.5f);
        EXPECT_EQ(wrapped.at(cx, cy), expected) << dx << "," << dy;
    }
}

// Neighbours on the plane (g = 0) plus one whose normal points along its direction (g = 1 over any distance).
TEST(CurvatureMap, NeighboursBeyondThreeTimesTheMedianDistanceAreIgnored) {
    {
        // Distances 1, 1, 1, 1 and 10: median 1, threshold 3, the tilted far neighbour is ignored.
        Grid grid;
        grid.add(3, 3, {0, 0, 0}, kUp);
        grid.add(2, 3, {-1, 0, 0}, kUp);
        grid.add(4, 3, {1, 0, 0}, kUp);
        grid.add(3, 2, {0, -1, 0}, kUp);
        grid.add(3, 4, {0, 1, 0}, kUp);
        grid.add(4, 4, {10, 0, 0}, {1, 0, 0});
        EXPECT_EQ(grid.at(3, 3), 0.5f);
        grid.surfaces.back().position = {3, 0, 0};  // distance 3 is within the threshold: mean 1/5
        EXPECT_EQ(grid.at(3, 3), (1.0f / 5.0f) * 6.0f + 0.5f);
    }
    {
        // Distances 1 and 4: the median is the element at index 1 (4), the threshold 12, both count.
        Grid grid;
        grid.add(3, 3, {0, 0, 0}, kUp);
        grid.add(2, 3, {-1, 0, 0}, kUp);
        grid.add(4, 3, {4, 0, 0}, {1, 0, 0});
        EXPECT_EQ(grid.at(3, 3), 3.5f);
    }
}

TEST(CurvatureMap, MaskedVariantIgnoresSharedTexelsAndLeavesThemMidGrey) {
    Grid grid;
    grid.add(3, 3, {0, 0, 0}, kUp);
    grid.add(4, 3, {1, 0, 0}, {1, 0, 0});  // shared
    grid.add(5, 3, {2, 0, 0}, kUp, 1);
    grid.nearest[grid.pixel(6, 3)] = grid.pixel(5, 3);  // margin next to the shared texel's neighbour
    grid.nearest[grid.pixel(4, 4)] = grid.pixel(4, 3);  // margin of the shared texel
    std::vector<uint8_t> mask(64, 0);
    mask[grid.pixel(3, 3)] = mask[grid.pixel(5, 3)] = 255;

    const std::vector<float> open = grid.values();
    EXPECT_EQ(open[grid.pixel(3, 3)], 6.5f);
    EXPECT_EQ(open[grid.pixel(4, 4)], open[grid.pixel(4, 3)]);
    EXPECT_NE(open[grid.pixel(4, 3)], 0.5f);

    CurvatureInput in = grid.input();
    in.mask = mask;
    const std::vector<float> masked = compute_curvature_map(in);
    EXPECT_EQ(masked[grid.pixel(3, 3)], 0.5f);
    EXPECT_EQ(masked[grid.pixel(4, 3)], 0.5f);
    EXPECT_EQ(masked[grid.pixel(5, 3)], 0.5f);
    EXPECT_EQ(masked[grid.pixel(4, 4)], 0.5f);
    EXPECT_EQ(masked[grid.pixel(6, 3)], masked[grid.pixel(5, 3)]);
}

TEST(CurvatureMap, MarginPixelsCopyTheirSourceAndBackgroundStaysMidGrey) {
    Grid grid;
    grid.add(3, 3, {0, 0, 0}, kUp);
    grid.add(4, 3, {1, 0, 0}, {1, 0, 0});
    grid.nearest[grid.pixel(2, 3)] = grid.pixel(3, 3);
    grid.nearest[grid.pixel(4, 2)] = grid.pixel(4, 3);
    const std::vector<float> v = grid.values();
    EXPECT_EQ(v[grid.pixel(2, 3)], 6.5f);
    EXPECT_EQ(v[grid.pixel(4, 2)], v[grid.pixel(4, 3)]);
    EXPECT_EQ(v[grid.pixel(0, 7)], 0.5f);
}

// Values 0.5 ± 0.5 / 8 (exact in binary), their quantised grey, and clipping beyond 0.5 ± 0.5 / k.
TEST(CurvatureMap, StrengthsScaleEachSideAndClip) {
    // Centre (3, 3) sees one neighbour at distance 48 whose normal gives g = ±1/96: value 0.5 ± 1/16.
    const auto encoded = [](float sign, float convex, float concave, uint8_t bits) {
        Grid grid;
        grid.add(3, 3, {0, 0, 0}, kUp);
        grid.add(4, 3, {48, 0, 0}, {sign * 0.5f, 0.0f, 1.0f});
        return encode_curvature_map(grid.input(), convex, concave, bits);
    };
    Grid probe;
    probe.add(3, 3, {0, 0, 0}, kUp);
    probe.add(4, 3, {48, 0, 0}, {0.5f, 0.0f, 1.0f});
    const float high = probe.at(3, 3);
    ASSERT_GT(high, 0.5f);

    struct Case {
        float sign, convex, concave;
        uint8_t bits;
        uint32_t grey;
    };
    const auto grey_of = [](float q, uint8_t bits) {
        const double scale = bits == 16 ? 65535.0 : 255.0;
        const double clamped = q < 0.0f ? 0.0 : (q > 1.0f ? 1.0 : q);
        return static_cast<uint32_t>(std::floor(clamped * scale + 0.5));
    };
    const float f = high - 0.5f;
    const std::vector<Case> cases = {
        {1.0f, 1.0f, 1.0f, 8, grey_of(f + 0.5f, 8)},
        {1.0f, 2.0f, 0.0f, 8, grey_of(2.0f * f + 0.5f, 8)},
        {-1.0f, 2.0f, 0.0f, 8, 128},                       // concave side flattened
        {1.0f, 0.0f, 4.0f, 16, 32768},                     // convex side flattened
        {-1.0f, 1.0f, 1.0f, 16, grey_of(0.5f - f, 16)},
        {1.0f, 4.0f / (2.0f * f), 1.0f, 8, 255},           // far beyond 0.5 + 0.5 / k: white
        {-1.0f, 1.0f, 4.0f / (2.0f * f), 16, 0},           // far below 0.5 − 0.5 / k: black
    };
    for (const auto& test : cases) {
        const RgbaMap map = encoded(test.sign, test.convex, test.concave, test.bits);
        const size_t at = (3 * 8 + 3) * 4;
        const uint32_t grey = test.bits == 16 ? std::get<Rgba16Samples>(map)[at] : std::get<Rgba8Samples>(map)[at];
        EXPECT_EQ(grey, test.grey) << test.sign << " " << test.convex << " " << test.concave << " " << int{test.bits};
    }
}

// A rough surface over a whole 256² map, two objects and several components: the pool's split must give
// the same bytes as a single worker.
TEST(CurvatureMap, PoolAndSingleWorkerGiveTheSameBytes) {
    Grid grid;
    grid.resolution = 256;
    grid.nearest.assign(256 * 256, kNoCoveredPixel);
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (uint32_t row = 0; row < 256; ++row) {
        for (uint32_t column = 0; column < 256; ++column) {
            if (next() < 0.1f) continue;
            grid.add(column, row, {0.01f * column, 0.01f * row, 0.05f * next()}, {next() - 0.5f, next() - 0.5f, 1.0f},
                     column < 128 ? 0 : 1, row / 64);
        }
    }
    std::vector<float> single;
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
        single = grid.values();
    }
    const std::vector<float> pooled = grid.values();
    ASSERT_EQ(single.size(), pooled.size());
    EXPECT_EQ(std::memcmp(single.data(), pooled.data(), single.size() * sizeof(float)), 0);
}

TEST(CurvatureMap, SortIsAscending) {
    std::vector<double> values = {4.0, 1.0, 10.0, 1.0, 0.5, 1.0, 3.0, 2.0};
    sort_f64_ascending(values);
    EXPECT_EQ(values, (std::vector<double>{0.5, 1.0, 1.0, 1.0, 2.0, 3.0, 4.0, 10.0}));
}

}  // namespace
}  // namespace veko
