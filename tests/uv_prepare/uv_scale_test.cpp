#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "shapes/torus.hpp"
#include "model/atlas_bridge.hpp"
#include "model/atlas_face_rule.hpp"
#include "model/mesh_unwrap.hpp"
#include "model/unwrap_scale.hpp"
#include "model/uv_generate.hpp"
#include "model/uv_prepare.hpp"
#include "model/uv_weld.hpp"

namespace veko {
namespace {

Model small_torus() { return shapes::torus_model(24, 12); }

Model scaled(Model model, int exponent) {
    for (Triangle& t : model.triangles) {
        for (Vec3& p : t.positions) {
            for (float& x : p) x = std::ldexp(x, exponent);
        }
    }
    return model;
}

bool any_flagged(const Model& model) {
    const std::vector<bool> flags = flag_degenerate_triangles(weld_material_triangles(model, collect_material_triangles(model, 0)));
    return std::find(flags.begin(), flags.end(), true) != flags.end();
}

// The bits of every generated UV, so that two sets compare byte for byte.
std::vector<uint32_t> uv_bits(const GeneratedUvs& generated) {
    std::vector<uint32_t> bits;
    for (const UvTriple& triple : generated.uvs) {
        for (const Vec2& corner : triple) {
            for (float x : corner) bits.push_back(std::bit_cast<uint32_t>(x));
        }
    }
    return bits;
}

// The unwrapper's tolerances are absolute, so without a scale of its own the same torus in another unit gets
// other charts (in millimetres against metres, a worse unwrap). Every power of two at which the worker flags no
// face as zero-area must give the very same bytes.
TEST(UnwrapScale, SameMeshInAnyUnitGetsTheSameUvs) {
    const Model model = small_torus();
    Result<GeneratedUvs> reference = compute_material_uvs(model, 0, collect_material_triangles(model, 0));
    ASSERT_TRUE(reference.ok());
    ASSERT_FALSE(reference->planarFallback);
    const std::vector<uint32_t> expected = uv_bits(*reference);

    int smallest_compared = 0;
    for (int exponent = -20; exponent <= 20; ++exponent) {
        const Model copy = scaled(model, exponent);
        if (any_flagged(copy)) continue;  // faces below the zero-area flag take another path
        smallest_compared = std::min(smallest_compared, exponent);
        Result<GeneratedUvs> generated = compute_material_uvs(copy, 0, collect_material_triangles(copy, 0));
        ASSERT_TRUE(generated.ok());
        EXPECT_FALSE(generated->planarFallback) << "2^" << exponent;
        EXPECT_EQ(uv_bits(*generated), expected) << "2^" << exponent;
    }
    // The torus's faces keep more than the flag's area down to 2^-16 of its size.
    EXPECT_LE(smallest_compared, -16);
}

// Positions near the ends of the float range: the scaled copy handed to the unwrapper neither overflows nor
// loses its small coordinates to subnormals, and the material gets a result or the planar fallback, never a
// crash or a coordinate that is not finite.
TEST(UnwrapScale, PositionsNearTheFloatLimits) {
    struct Case {
        std::string name;
        Model model;
        bool sameUvsAsStored;
    };
    Model far_apart = small_torus();
    // Another torus 1e30 away, and one 1e-30 across: the scale that suits the first overflows the second.
    shapes::add_torus(far_apart, 8, 4, Vec3{1e30f, 0, 0}, 0);
    for (Triangle& t : scaled(small_torus(), -100).triangles) far_apart.triangles.push_back(t);
    std::vector<Case> cases;
    cases.push_back({"2^100 (1.3e30)", scaled(small_torus(), 100), true});
    cases.push_back({"2^124 (coordinates up to 2^126)", scaled(small_torus(), 124), true});
    cases.push_back({"2^-100 (7.9e-31)", scaled(small_torus(), -100), false});
    cases.push_back({"2^-126", scaled(small_torus(), -126), false});
    cases.push_back({"from 1e-30 to 1e30", far_apart, false});

    const Model stored = small_torus();
    const std::vector<uint32_t> expected = uv_bits(*compute_material_uvs(stored, 0, collect_material_triangles(stored, 0)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<size_t> tris = collect_material_triangles(c.model, 0);
        const WeldedMesh mesh = weld_material_triangles(c.model, tris);
        const std::vector<Vec3> handed = scale_positions(mesh.positions, unwrap_scale_exponent(mesh.positions, mesh.indices));
        for (const Vec3& p : handed) {
            for (float x : p) {
                ASSERT_TRUE(std::isfinite(x));
                ASSERT_TRUE(x == 0 || std::fabs(x) >= FLT_MIN) << x;
            }
        }
        Result<GeneratedUvs> generated = compute_material_uvs(c.model, 0, tris);
        ASSERT_TRUE(generated.ok());
        for (const UvTriple& triple : generated->uvs) {
            for (const Vec2& corner : triple) {
                ASSERT_TRUE(corner[0] >= 0 && corner[0] <= 1 && corner[1] >= 0 && corner[1] <= 1)
                    << corner[0] << ", " << corner[1];
            }
        }
        if (c.sameUvsAsStored) EXPECT_EQ(uv_bits(*generated), expected);
    }
}

// The mean edge decides, unless the faces have too little area in all to be packed well.
TEST(UnwrapScale, ExponentFollowsTheMeanEdgeAndTheArea) {
    for (int k : {-40, -3, 0, 5, 60}) {
        // Right triangles with legs of 3 · 2^k: a mean edge of (2 + √2) · 2^k ≈ 3.41 · 2^k, an area of 4.5 · 4^k each.
        const float leg = std::ldexp(3.0f, k);
        std::vector<Vec3> positions;
        std::vector<uint32_t> grid;  // 4 × 4 squares, 32 triangles, an area of 144 · 4^k
        for (int j = 0; j <= 4; ++j) {
            for (int i = 0; i <= 4; ++i) positions.push_back(Vec3{static_cast<float>(i) * leg, static_cast<float>(j) * leg, 0});
        }
        for (uint32_t j = 0; j < 4; ++j) {
            for (uint32_t i = 0; i < 4; ++i) {
                const uint32_t v = 5 * j + i;
                grid.insert(grid.end(), {v, v + 1, v + 6, v, v + 6, v + 5});
            }
        }
        // The grid's mean edge lands in the binade, with an area of 9 there.
        EXPECT_EQ(unwrap_scale_exponent(positions, grid), kUnwrapEdgeExponent - 1 - k) << "k = " << k;
        // One triangle alone would have an area of 4.5 / 16 there: it is made twice as large, to 1.125.
        EXPECT_EQ(unwrap_scale_exponent(positions, {0, 1, 5}), -1 - k) << "k = " << k;
    }
    EXPECT_EQ(unwrap_scale_exponent({Vec3{1, 2, 3}}, {}), 0);
}

// What the library leaves out on its own, at the positions handed to it.
TEST(UnwrapScale, FacesTheLibraryLeavesOut) {
    struct Case {
        const char* name;
        Vec3 a, b, c;
        bool leftOut;
    };
    const float eps = kAtlasLengthTolerance;
    const Case cases[] = {
        {"an ordinary face", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false},
        {"area just above the tolerance", {0, 0, 0}, {1, 0, 0}, {0, 4 * eps, 0}, false},
        {"area at most the tolerance", {0, 0, 0}, {1, 0, 0}, {0.5f, 2 * eps, 0}, true},
        {"two corners within the tolerance", {0, 0, 0}, {eps, eps, 0}, {0, 8, 8}, true},
        {"two corners apart on one axis only", {0, 0, 0}, {eps, 2 * eps, 0}, {0, 8, 8}, false},
        {"an edge whose squared length underflows", {0, 0, 0}, {1e-23f, 0, 0}, {0, 1, 1}, true},
        {"signed zeros", {0, 0, 0}, {-0.0f, 0, 0}, {0, 1, 1}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(atlas_leaves_out(c.a, c.b, c.c), c.leftOut) << c.name;
}

// Whether the library's output serves: only faces it leaves out for their size may lack UVs.
TEST(UnwrapScale, OnlyFacesLeftOutForTheirSizeMayLackUvs) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Vec3> positions{Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{1, 1e-8f, 0}};
    const std::vector<uint32_t> kept{0, 1, 2, 0, 1, 3};  // an ordinary face, then a sliver of area 5e-9
    const std::vector<float> both{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0.1f};
    const std::vector<float> sliver_missing{0, 0, 1, 0, 0, 1, nan, nan, nan, nan, nan, nan};
    const std::vector<float> ordinary_missing{0, 0, nan, nan, 0, 1, 0, 0, 1, 0, 1, 0.1f};
    const std::vector<float> none(12, nan);
    struct Case {
        const char* name;
        int32_t code;
        const std::vector<float>* uvs;
        bool usable;
        std::vector<bool> leftOut;
    };
    const Case cases[] = {
        {"complete", kAtlasOk, &both, true, {false, false}},
        {"the sliver left out", kAtlasIncomplete, &sliver_missing, true, {false, true}},
        {"an ordinary face without a corner", kAtlasIncomplete, &ordinary_missing, false, {false, false}},
        {"nothing came back", kAtlasIncomplete, &none, false, {false, true}},
        {"no single mesh", kAtlasNoSingleMesh, &none, false, {false, false}},
    };
    for (const Case& c : cases) {
        std::vector<bool> left_out;
        EXPECT_EQ(judge_unwrap_output(positions, kept, c.code, *c.uvs, left_out), c.usable) << c.name;
        EXPECT_EQ(left_out, c.leftOut) << c.name;
    }
}

}  // namespace
}  // namespace veko
