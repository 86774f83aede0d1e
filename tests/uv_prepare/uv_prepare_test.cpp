/*
 * Tests of UV preparation: how prepare_uvs chooses or generates one UV set per material under each
 * mode, the progress lines it writes, and the pieces beneath it (generate_material_uvs, planar
 * projection, welding, the unwrapper's scale and the atlas bridge's status codes). Models are
 * built by hand with one_material and with_sets. kGoodUv and kBadUv supply one set that the mode
 * rules accept and one they reject. Each test calls the code under test directly and holds the
 * model, the chosen sets, the warnings or the written lines against values worked out here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/atlas_bridge.hpp"
#include "model/uv_check.hpp"
#include "model/uv_generate.hpp"
#include "model/uv_prepare.hpp"
#include "model/uv_weld.hpp"
#include "support/json_write.hpp"

namespace veko {
namespace {

const UvTriple kGoodUv{Vec2{0.1f, 0.1f}, Vec2{0.9f, 0.1f}, Vec2{0.1f, 0.9f}};
// The first corner at u = 1e7 lies far outside the unit square; the case table treats a set
// holding it as not valid.
const UvTriple kBadUv{Vec2{1e7f, 0.1f}, Vec2{0.9f, 0.1f}, Vec2{0.1f, 0.9f}};

// Every corner gets the same +z normal; material and object default to 0.
Triangle triangle(std::array<Vec3, 3> corners, uint64_t material = 0, uint64_t object = 0) {
    Triangle t;
    t.positions = corners;
    t.normals = {Vec3{0, 0, 1}, Vec3{0, 0, 1}, Vec3{0, 0, 1}};
    t.material = material;
    t.object = object;
    return t;
}

// Objects 0 and 1 always exist, so a triangle may use either, and the materials are numbered 0 to
// materials − 1.
Model one_material(std::vector<Triangle> triangles, size_t materials = 1) {
    Model model;
    model.objects = {Named{0, "a"}, Named{1, "b"}};
    for (size_t m = 0; m < materials; ++m) model.materials.push_back(Named{m, "m" + std::to_string(m)});
    model.triangles = std::move(triangles);
    return model;
}

// Two triangles of material 0 carrying the given sets, side by side in every set (u scaled into halves).
Model with_sets(const std::vector<std::pair<uint32_t, UvTriple>>& sets) {
    Model model = one_material({triangle({Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}),
                                triangle({Vec3{0, 0, 1}, Vec3{1, 0, 1}, Vec3{0, 1, 1}})});
    for (size_t t = 0; t < 2; ++t) {
        for (const auto& [set, uv] : sets) {
            UvTriple placed = uv;
            // Each u is shrunk to 0.4 of its width and moved by 0.5 for the second triangle, so
            // the two never overlap: kGoodUv's u range of 0.1 to 0.9 becomes 0.04 to 0.36 on
            // triangle 0 and 0.54 to 0.86 on triangle 1.
            for (Vec2& corner : placed) corner[0] = corner[0] * 0.4f + 0.5f * static_cast<float>(t);
            model.triangles[t].uvs.set(set, placed);
        }
    }
    return model;
}

const LineWriter kQuiet = [](std::string_view) {};

TEST(UvPreparation, EachModeChoosesAsItsRuleSays) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, UvTriple>> sets;
        std::string mode;
        uint32_t chosen;
        bool generated;
    };
    // A generated set takes the number one past the highest existing set (3 gives 4, 0 gives 1),
    // or 0 when there is none. strictSource takes the smallest set even when it is bad, and a mode
    // spelled with other letter case changes nothing.
    const std::vector<Case> cases = {
        {"only 2 valid", {{0, kBadUv}, {2, kGoodUv}}, "preserveValid", 2, false},
        {"none valid", {{0, kBadUv}, {3, kBadUv}}, "preserveValid", 4, true},
        {"no sets", {}, "preserveValid", 0, true},
        {"strict smallest", {{2, kBadUv}, {5, kGoodUv}}, "strictSource", 2, false},
        {"strict no sets", {}, "strictSource", 0, false},
        {"regenerate", {{0, kGoodUv}}, "regenerateAll", 1, true},
        {"case differs", {{0, kGoodUv}}, "RegenerateAll", 0, false},
        {"empty mode", {{0, kBadUv}, {2, kGoodUv}}, "", 2, false},
    };
    for (const Case& c : cases) {
        Model model = with_sets(c.sets);
        // The copy lets the cases without generation assert that the whole model, warnings
        // included, is left untouched.
        const Model before = model;
        Result<ChosenUvSets> chosen = prepare_uvs(model, c.mode, "j", kQuiet);
        ASSERT_TRUE(chosen.ok()) << c.name;
        EXPECT_EQ(*chosen, (ChosenUvSets{{0, c.chosen}})) << c.name;
        if (!c.generated) {
            EXPECT_EQ(model, before) << c.name;
            continue;
        }
        // When a set is generated, generatedChannels maps material 0 to it, and every set the
        // triangles already had must survive unchanged.
        EXPECT_EQ(model.generatedChannels, (std::map<uint64_t, uint32_t>{{0, c.chosen}})) << c.name;
        for (size_t t = 0; t < model.triangles.size(); ++t) {
            ASSERT_TRUE(model.triangles[t].uvs.contains(c.chosen)) << c.name;
            for (const auto& [set, uv] : before.triangles[t].uvs) {
                EXPECT_EQ(*model.triangles[t].uvs.find(set), uv) << c.name << " keeps set " << set;
            }
        }
    }
}

TEST(UvPreparation, OneProgressEventPerUsedMaterial) {
    // Three materials are declared, but material 1 has no triangle, so only two events are
    // expected, counted 1/2 and 2/2, and both materials keep their valid set 0.
    Model model = one_material({triangle({Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}, 0),
                                triangle({Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}, 2)},
                               3);
    for (Triangle& t : model.triangles) t.uvs.set(0, kGoodUv);
    std::vector<std::string> lines;
    const LineWriter capture = [&](std::string_view line) { lines.emplace_back(line); };
    Result<ChosenUvSets> chosen = prepare_uvs(model, "preserveValid", "j9", capture);
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(*chosen, (ChosenUvSets{{0, 0}, {2, 0}}));
    const std::vector<std::string> expected{
        "{\"data\":{\"phase\":\"检查并准备 UV · 1/2\",\"progress\":0.55},\"jobId\":\"j9\",\"type\":\"progress\"}\n",
        "{\"data\":{\"phase\":\"检查并准备 UV · 2/2\",\"progress\":0.675},\"jobId\":\"j9\",\"type\":\"progress\"}\n"};
    EXPECT_EQ(lines, expected);

    // Materials without any triangle give an empty choice and write no line at all.
    Model unused = one_material({}, 2);
    lines.clear();
    Result<ChosenUvSets> none = prepare_uvs(unused, "preserveValid", "j9", capture);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(lines.empty());
}

// Materials are planned side by side, yet the model ends as if they were generated one after the other:
// the same sets, the fallback warnings in material order, one progress event per material in order.
TEST(UvPreparation, ManyMaterialsEndAsIfGeneratedOneByOne) {
    std::vector<Triangle> triangles;
    const size_t materials = 24;
    for (size_t m = 0; m < materials; ++m) {
        const float x = static_cast<float>(m);
        const bool tiny = m % 3 == 1;  // every third material has no face with area to unwrap
        const float size = tiny ? 1e-7f : 1.0f;
        triangles.push_back(triangle({Vec3{x, 0, 0}, Vec3{x + size, 0, 0}, Vec3{x, size, 0}}, m));
        // The second face of each material belongs to object 1. For ordinary materials one corner
        // is raised to z = 1.5, and tiny ones stay at legs of 1e-7.
        triangles.push_back(triangle({Vec3{x, 0, 1}, Vec3{x + size, 0, 1}, Vec3{x, size, tiny ? 1.0f : 1.5f}}, m, 1));
    }
    Model model = one_material(triangles, materials);
    Model expected = model;
    // The reference is built by generating every material in turn, in list order; the prepared
    // model must equal it exactly.
    for (size_t m = 0; m < materials; ++m) ASSERT_TRUE(generate_material_uvs(expected, m).ok());

    std::vector<std::string> lines;
    const LineWriter capture = [&](std::string_view line) { lines.emplace_back(line); };
    Result<ChosenUvSets> chosen = prepare_uvs(model, "regenerateAll", "j", capture);
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(model, expected);
    // m % 3 == 1 picks materials 1, 4, …, 22 out of 0 to 23, which is eight, so the first and last
    // warnings name 1 and 22.
    ASSERT_EQ(model.warnings.size(), materials / 3);
    EXPECT_EQ(model.warnings.front(), "材质 1 自动 UV 展开器异常，已改用简易平面投影（该材质接缝位置与展开器方案不同）");
    EXPECT_EQ(model.warnings.back(), "材质 22 自动 UV 展开器异常，已改用简易平面投影（该材质接缝位置与展开器方案不同）");
    ASSERT_EQ(lines.size(), materials);
    for (size_t m = 0; m < materials; ++m) {
        EXPECT_NE(lines[m].find("检查并准备 UV · " + std::to_string(m + 1) + "/24\""), std::string::npos) << lines[m];
    }
}

// An id listed twice among the materials is prepared twice, the second time over the first's result.
TEST(UvPreparation, MaterialListedTwiceIsPreparedTwiceInTurn) {
    Model model = one_material({triangle({Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}})});
    // Both entries carry id 0, so the same triangles are prepared twice.
    model.materials = {Named{0, "a"}, Named{0, "again"}};
    for (const char* mode : {"regenerateAll", "preserveValid"}) {
        Model prepared = model;
        Model expected = model;
        ASSERT_TRUE(generate_material_uvs(expected, 0).ok());
        // preserveValid's reference generates only once, so its second pass must keep the set the
        // first pass made, while regenerateAll makes a new one over it.
        if (std::string(mode) == "regenerateAll") {
            ASSERT_TRUE(generate_material_uvs(expected, 0).ok());
        }
        Result<ChosenUvSets> chosen = prepare_uvs(prepared, mode, "j", kQuiet);
        ASSERT_TRUE(chosen.ok()) << mode << ": " << chosen.error();
        EXPECT_EQ(prepared, expected) << mode;
        // The chosen set is the one recorded by the last generation.
        EXPECT_EQ(*chosen, (ChosenUvSets{{0, expected.generatedChannels.at(0)}})) << mode;
    }
}

TEST(UvGeneration, TinyTrianglesGetPlanarUvsAndTheWarning) {
    // The two faces have legs of 1e-7 and sit at x = 0 and x = 1, so the material has no face the
    // unwrapper can use.
    Model model = one_material({triangle({Vec3{0, 0, 0}, Vec3{1e-7f, 0, 0}, Vec3{0, 1e-7f, 0}}),
                                triangle({Vec3{1, 0, 0}, Vec3{1 + 1e-7f, 0, 0}, Vec3{1, 1e-7f, 0}})});
    Result<uint32_t> set = generate_material_uvs(model, 0);
    ASSERT_TRUE(set.ok());
    EXPECT_EQ(*set, 0u);
    ASSERT_EQ(model.warnings.size(), 1u);
    EXPECT_EQ(model.warnings[0], "材质 0 自动 UV 展开器异常，已改用简易平面投影（该材质接缝位置与展开器方案不同）");
    // x spans 1 + 1e-7, y only 1e-7: u follows x, v follows y.
    const UvTriple& uv = *model.triangles[1].uvs.find(0);
    // The box's x runs from 0 to 1 + 1e-7, so the corner at x = 1 gets u = 1 / (1 + 1e-7). y = 0
    // is the box's minimum and v counts down from the maximum, so its v is 1.
    EXPECT_FLOAT_EQ(uv[0][0], static_cast<float>(1.0 / (1.0 + static_cast<double>(1e-7f))));
    EXPECT_FLOAT_EQ(uv[0][1], 1.0f);
    EXPECT_EQ(model.generatedChannels, (std::map<uint64_t, uint32_t>{{0, 0}}));

    // A material with no triangles is an error, not a planar fallback.
    Model empty = one_material({});
    Result<uint32_t> none = generate_material_uvs(empty, 0);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "材质 0 没有三角形");
}

// A gently curved patch with one column of faces a billionth as wide as the others: far from zero area by the
// worker's measure, but even at the size the material is unwrapped at, their corners lie closer together than
// the unwrapper's own tolerance, and it leaves them out. They take the planar projection like zero-area faces;
// the rest keep their atlas UVs, and the material has no fallback warning.
TEST(UvGeneration, FacesTheUnwrapperLeavesOutAreProjectedAlone) {
    const std::vector<float> xs{0, 1e-9f, 1, 2, 3, 4, 5, 6, 7};  // the column 0 .. 1e-9 is thin
    const int rows = 8;
    auto point = [&](size_t i, int j) {
        const float x = xs[i], y = static_cast<float>(j);
        return Vec3{x, y, 0.02f * x * x};
    };
    std::vector<Triangle> triangles;
    std::vector<bool> thin;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        for (int j = 0; j < rows; ++j) {
            triangles.push_back(triangle({point(i, j), point(i + 1, j), point(i + 1, j + 1)}));
            triangles.push_back(triangle({point(i, j), point(i + 1, j + 1), point(i, j + 1)}));
            // Both faces of each quad in column 0 are thin: 2 × rows = 16 faces, the count checked
            // below.
            thin.insert(thin.end(), 2, i == 0);
        }
    }
    Model model = one_material(triangles);
    Result<uint32_t> set = generate_material_uvs(model, 0);
    ASSERT_TRUE(set.ok()) << set.error();
    EXPECT_TRUE(model.warnings.empty()) << model.warnings.front();

    // The test rebuilds the material's box in double over all corners. Here y spans 8, x spans 7
    // and z spans 0.98, so the projection uses y, then x.
    Box64 box;
    box.min.fill(std::numeric_limits<double>::max());
    box.max.fill(-std::numeric_limits<double>::max());
    for (const Triangle& t : triangles) {
        for (const Vec3& p : t.positions) {
            for (int axis = 0; axis < 3; ++axis) {
                box.min[axis] = std::min(box.min[axis], static_cast<double>(p[axis]));
                box.max[axis] = std::max(box.max[axis], static_cast<double>(p[axis]));
            }
        }
    }
    const std::array<int, 3> axes = order_axes_by_extent(box);
    size_t projected = 0;
    for (size_t t = 0; t < triangles.size(); ++t) {
        const UvTriple& uv = *model.triangles[t].uvs.find(*set);
        // A face counts as projected only when its UVs equal the planar projection exactly.
        const bool planar = uv == planar_project_uvs(box, axes[0], axes[1], model.triangles[t].positions);
        EXPECT_EQ(planar, thin[t]) << "triangle " << t;
        projected += planar ? 1 : 0;
    }
    EXPECT_EQ(projected, 2u * rows);
    // The mixed set, with atlas and projected faces side by side, still passes the check for
    // object 0.
    EXPECT_TRUE(check_material_uvs(model, 0, *set, {0}).valid);
}

TEST(UvGeneration, PlanarAxesFollowTheExtents) {
    // A plane x = 2: y spans 4, z spans 4 (a tie keeps y first), x spans nothing.
    const Box64 flat{{2, -1, 0}, {2, 3, 4}};
    EXPECT_EQ(order_axes_by_extent(flat), (std::array<int, 3>{1, 2, 0}));
    const Box64 tall{{0, 0, 0}, {1, 1, 5}};
    // z's extent of 5 leads. x and y tie at 1 and keep their axis order.
    EXPECT_EQ(order_axes_by_extent(tall), (std::array<int, 3>{2, 0, 1}));

    const std::array<Vec3, 3> corners{Vec3{2, -1, 0}, Vec3{2, 3, 1}, Vec3{2, 1, 4}};
    const UvTriple uv = planar_project_uvs(flat, 1, 2, corners);
    // u = (y − min y) / 4 and v = (max z − z) / 4: corner (2, −1, 0) gives (0, 1), (2, 3, 1) gives
    // (1, 0.75) and (2, 1, 4) gives (0.5, 0).
    EXPECT_EQ(uv[0], (Vec2{0.0f, 1.0f}));
    EXPECT_EQ(uv[1], (Vec2{1.0f, 0.75f}));
    EXPECT_EQ(uv[2], (Vec2{0.5f, 0.0f}));
    // A second axis without extent puts every v at 0.5, a first one every u.
    const UvTriple line = planar_project_uvs(flat, 1, 0, corners);
    for (const Vec2& corner : line) EXPECT_EQ(corner[1], 0.5f);
    const UvTriple point = planar_project_uvs(Box64{{1, 1, 1}, {1, 1, 1}}, 0, 1, corners);
    for (const Vec2& corner : point) EXPECT_EQ(corner, (Vec2{0.5f, 0.5f}));
}

TEST(UvGeneration, WeldingKeepsObjectsAndSignedZerosApart) {
    Model model = one_material({triangle({Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}, 0, 0),
                                triangle({Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{1, 1, 0}}, 0, 0),
                                triangle({Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}, 0, 1),
                                triangle({Vec3{-0.0f, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}, 0, 1)});
    // Triangles 0 and 1 share two corners in object 0, which makes vertices 0 to 3. Triangle 2
    // repeats triangle 0 in object 1 and gets new vertices 4 to 6. Triangle 3 differs from it only
    // by −0.0 and gets vertex 7 while sharing 5 and 6, for eight in all.
    const WeldedMesh mesh = weld_material_triangles(model, {0, 1, 2, 3});
    EXPECT_EQ(mesh.positions.size(), 8u);
    EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2, 1, 2, 3, 4, 5, 6, 7, 5, 6}));
    EXPECT_EQ(flag_degenerate_triangles(mesh), (std::vector<bool>{false, false, false, false}));
}

TEST(UvGeneration, SetNumberSaturates) {
    // The only existing set already has the largest number, so the new set cannot go one past it
    // and stays at that number instead of wrapping to 0.
    Model model = with_sets({{std::numeric_limits<uint32_t>::max(), kBadUv}});
    Result<uint32_t> set = generate_material_uvs(model, 0);
    ASSERT_TRUE(set.ok());
    EXPECT_EQ(*set, std::numeric_limits<uint32_t>::max());
    const UvTriple& uv = *model.triangles[0].uvs.find(*set);
    for (const Vec2& corner : uv) EXPECT_TRUE(std::isfinite(corner[0]) && std::isfinite(corner[1]));
}

// Meshes the library unwraps with its least-squares solver: a closed box of 12 triangles, and two quads
// folded along a shared edge (a four-face chart whose sparse matrix made the solver read past its row table).
TEST(UvGeneration, NonPlanarMeshesUnwrapIntoAValidSet) {
    struct Case {
        const char* name;
        std::vector<Vec3> corners;
        std::vector<std::array<int, 3>> faces;
    };
    const std::vector<Case> cases = {
        {"closed box",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
         {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
          {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}}},
        {"folded strip",
         {{0, 0.6f, 0}, {0.76f, 0.6f, -0.66f}, {0.76f, 0, -0.66f}, {0, 0, 0}, {0.14f, 0.65f, -0.05f},
          {0.77f, 0.65f, -0.62f}},
         {{0, 1, 2}, {0, 2, 3}, {4, 1, 0}, {4, 5, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Triangle> triangles;
        for (const auto& f : c.faces) triangles.push_back(triangle({c.corners[f[0]], c.corners[f[1]], c.corners[f[2]]}));
        Model model = one_material(std::move(triangles));
        // The triangles carry no set, so the generated one is set 0, and it must pass the check
        // for objects 0 and 1 with no issue and no tiling.
        Result<ChosenUvSets> chosen = prepare_uvs(model, "regenerateAll", "", kQuiet);
        ASSERT_TRUE(chosen.ok()) << chosen.error();
        EXPECT_EQ(*chosen, (ChosenUvSets{{0, 0}}));
        EXPECT_TRUE(model.warnings.empty()) << model.warnings.front();
        const UvReport report = check_material_uvs(model, 0, 0, {0, 1});
        EXPECT_TRUE(report.valid);
        EXPECT_EQ(report.issueCount, 0u) << json::to_compact(json::Value(uv_report_to_json(report)));
        EXPECT_EQ(report.tiledCount, 0u);
    }
}

TEST(AtlasBridge, StatusCodes) {
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint32_t indices[3] = {0, 1, 2};
    const uint32_t out_of_range[3] = {0, 1, 7};
    float uvs[6];
    // A null position array, a count of 2 and a count of 0 are all rejected before any work is
    // done.
    EXPECT_EQ(generate_atlas_uvs(nullptr, indices, 3, 3, uvs, nullptr, nullptr), kAtlasBadArguments);
    EXPECT_EQ(generate_atlas_uvs(positions, indices, 3, 2, uvs, nullptr, nullptr), kAtlasBadArguments);
    EXPECT_EQ(generate_atlas_uvs(positions, indices, 0, 3, uvs, nullptr, nullptr), kAtlasBadArguments);
    // An index of 7 reaching past the three vertices returns the raw code 11.
    EXPECT_EQ(generate_atlas_uvs(positions, out_of_range, 3, 3, uvs, nullptr, nullptr), 11);
    uint32_t width = 0, height = 0;
    EXPECT_EQ(generate_atlas_uvs(positions, indices, 3, 3, uvs, &width, &height), kAtlasOk);
    EXPECT_GT(width, 0u);
    EXPECT_GT(height, 0u);
    // On success every returned coordinate lies within 0 to 1.
    for (float value : uvs) EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << value;
}

}  // namespace
}  // namespace veko
