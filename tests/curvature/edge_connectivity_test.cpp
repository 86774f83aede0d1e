#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bake/edge_connectivity.hpp"

namespace veko {
namespace {

Triangle triangle(Vec3 a, Vec3 b, Vec3 c, uint64_t object = 0, uint64_t material = 0) {
    Triangle t;
    t.positions = {a, b, c};
    t.object = object;
    t.material = material;
    return t;
}

// A lone triangle far from every other one, offset by `i`.
Triangle lone(uint64_t i) {
    const float x = 100.0f + static_cast<float>(i) * 10.0f;
    return triangle({x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0});
}

TEST(EdgeConnectivity, SharedEdgeJoinsOnlyEqualPointsOfOneObjectAndMaterial) {
    const Vec3 a{0.0f, 0.0f, 0.0f}, b{1.0f, 0.0f, 0.0f}, c{0.0f, 1.0f, 0.0f}, d{1.0f, 1.0f, 0.0f};
    const Vec3 negative_zero_a{-0.0f, 0.0f, -0.0f};
    const Vec3 b_next{std::nextafter(1.0f, 2.0f), 0.0f, 0.0f};
    struct Case {
        std::string name;
        Triangle second;
        TriangleComponents expected;
    };
    // The first triangle is always (a, b, c); the second walks the edge b–c the other way round.
    const std::vector<Case> cases = {
        {"same object and material", triangle(c, b, d), {0, 0}},
        {"edge walked as its first pair", triangle(b, a, d), {0, 0}},
        {"other material", triangle(c, b, d, 0, 1), {0, 1}},
        {"other object", triangle(c, b, d, 1, 0), {0, 1}},
        {"end point one bit apart", triangle(c, b_next, d), {0, 1}},
        {"negative zero matches zero", triangle(b, negative_zero_a, d), {0, 0}},
        {"shared corner only", triangle(b, d, Vec3{2.0f, 0.0f, 0.0f}), {0, 1}},
    };
    for (const auto& test : cases) {
        const std::vector<Triangle> triangles = {triangle(a, b, c), test.second};
        EXPECT_EQ(build_edge_connectivity(triangles), test.expected) << test.name;
        EXPECT_EQ(detail::build_edge_connectivity_hashed(triangles, 0), test.expected) << test.name << ", colliding";
    }
}

TEST(EdgeConnectivity, EveryTriangleOfAChainHoldsTheSmallestIndex) {
    // Triangles 5, 9 and 2 form a strip joined in that order; all others stand alone.
    std::vector<Triangle> triangles;
    for (uint64_t i = 0; i < 10; ++i) triangles.push_back(lone(i));
    triangles[5] = triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    triangles[9] = triangle({1, 0, 0}, {0, 1, 0}, {1, 1, 0});
    triangles[2] = triangle({1, 1, 0}, {0, 1, 0}, {0, 2, 0});
    const TriangleComponents components = build_edge_connectivity(triangles);
    EXPECT_EQ(components, (TriangleComponents{0, 1, 2, 3, 4, 2, 6, 7, 8, 2}));
    EXPECT_EQ(detail::build_edge_connectivity_hashed(triangles, 0), components);
    EXPECT_TRUE(build_edge_connectivity({}).empty());
}

TEST(EdgeConnectivity, ThreeOwnersOfOneEdgeAndTwoTreesMerging) {
    const Vec3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0}, e{5, 0, 0}, f{6, 0, 0}, g{5, 1, 0}, h{6, 1, 0};
    // 0, 3 and 4 all hold edge b–c; 1 and 2 share edge f–g; 3 touches 1 at corner f only.
    std::vector<Triangle> triangles = {
        triangle(a, b, c), triangle(e, f, g), triangle(f, g, h),
        triangle(b, c, f), triangle(c, b, Vec3{0, 0, 7}), triangle({9, 9, 9}, {8, 9, 9}, {9, 8, 9}),
    };
    EXPECT_EQ(build_edge_connectivity(triangles), (TriangleComponents{0, 1, 1, 0, 0, 5}));
    // Every hash equal: the keys alone must tell the edges apart.
    EXPECT_EQ(detail::build_edge_connectivity_hashed(triangles, 0), (TriangleComponents{0, 1, 1, 0, 0, 5}));
    EXPECT_EQ(detail::build_edge_connectivity_hashed(triangles, 1), (TriangleComponents{0, 1, 1, 0, 0, 5}));
    // Now 3 also holds edge c–e of 1: the tree {1, 2} joins the tree {0, 3, 4} below its root.
    triangles[1] = triangle(c, e, f);
    triangles[2] = triangle(e, f, h);
    triangles[3] = triangle(b, c, e);
    EXPECT_EQ(build_edge_connectivity(triangles), (TriangleComponents{0, 0, 0, 0, 0, 5}));
    EXPECT_EQ(detail::build_edge_connectivity_hashed(triangles, 0), (TriangleComponents{0, 0, 0, 0, 0, 5}));
}

}  // namespace
}  // namespace veko
