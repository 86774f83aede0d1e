/*
 * Checks the pure helpers behind the bake manifest: which materials count as completed, which
 * selected map kind is final, how a cancel fills in failed materials, how rows name their files,
 * and how build_bake_manifest fills bakeSettings and its other sections. All inputs are built in
 * memory, and outputs are compared as containers or as compact JSON, whose object keys come out
 * sorted.
 */
#include <gtest/gtest.h>

#include "bake/bake_manifest.hpp"
#include "job/map_kinds.hpp"
#include "support/path_text.hpp"
#include "support/json_write.hpp"

namespace veko {
namespace {

MaterialArtifact art(uint64_t m, const char* kind) { return {m, kind, std::string("/out/s_") + kind + ".png"}; }

TEST(BakeManifest, CompletedMaterialsHaveTheirLastMainMapSaved) {
    Options o;
    o.ao = o.thickness = true;
    o.materials = {0, 1, 2};
    const std::vector<MaterialArtifact> files = {art(0, "ao"), art(1, "ao"), art(1, "thickness"), art(2, "uv")};
    // With ao and thickness selected, thickness is the final kind, so only material 1, which has a
    // thickness file, counts as completed; material 0 stops at ao and material 2 has only an
    // unselected uv file.
    EXPECT_EQ(collect_completed_materials(files, o), (std::set<uint64_t>{1}));

    // Each case expects the later selected map in the order uv, id, normal, world_normal,
    // position, curvature, ao, thickness; for example curvature plus ao gives ao.
    const struct {
        std::function<void(Options&)> select;
        const char* kind;
    } cases[] = {
        {[](Options& x) { x.uv = true; }, "uv"},
        {[](Options& x) { x.uv = x.id = true; }, "id"},
        {[](Options& x) { x.id = x.normal = true; }, "normal"},
        {[](Options& x) { x.worldNormal = x.uv = true; }, "world_normal"},
        {[](Options& x) { x.position = x.worldNormal = true; }, "position"},
        {[](Options& x) { x.curvature = x.position = true; }, "curvature"},
        {[](Options& x) { x.ao = x.curvature = true; }, "ao"},
        {[](Options& x) { x.thickness = x.uv = true; }, "thickness"},
    };
    for (const auto& c : cases) {
        Options x;
        c.select(x);
        EXPECT_EQ(final_map_kind(x), c.kind);
    }
}

TEST(BakeManifest, CancelCompletesFailedMaterialsSortedWithoutRepetitions) {
    Options o;
    o.uv = true;
    // The selection is unsorted and repeats 0 and 2; material 0 already has a uv file and 1 is
    // already failed, so only 2 is added, and the list stays sorted with each number once.
    o.materials = {2, 0, 1, 2, 0};
    JobResult result;
    result.files = {art(0, "uv")};
    result.failedMaterials = {1};
    complete_failed_materials(result, o);
    EXPECT_EQ(result.failedMaterials, (std::vector<uint64_t>{1, 2}));

    JobResult single;
    o.materials = {3};
    complete_failed_materials(single, o);
    EXPECT_EQ(single.failedMaterials, (std::vector<uint64_t>{3}));
}

TEST(BakeManifest, RowsNameFilesByTheirLastPathComponent) {
    // Only the last path component is kept, and the invalid byte 0xFF is written as the UTF-8
    // replacement character U+FFFD.
    EXPECT_EQ(json::to_compact(manifest_texture_rows({{4, "id", "/out/Wood_id.png"}, {0, "uv", "rel/x\xffy.png"}})),
              R"([{"file":"Wood_id.png","kind":"id","material":4},{"file":"x)" "\xEF\xBF\xBD" R"(y.png","kind":"uv","material":0}])");
    EXPECT_EQ(json::to_compact(manifest_artifact_rows({{"manifest", "out/bake-manifest.json"}})),
              R"([{"file":"bake-manifest.json","kind":"manifest"}])");
    const struct {
        const char* path;
        const char* last;
    } cases[] = {{"a/b/", "b"}, {"a/./", "a"}, {"a/..", ""}, {"/", ""}, {"", ""}, {"name", "name"}};
    for (const auto& c : cases) EXPECT_EQ(last_path_component(c.path), c.last) << c.path;
    EXPECT_EQ(join_path("out", "f"), "out/f");
    EXPECT_EQ(join_path("out/", "f"), "out/f");
}

TEST(BakeManifest, SettingsFallBackToDefaultsAndWidenFloats) {
    Model model;
    model.name = "crate";
    model.units = "meters";
    model.sourceFormat = "obj";
    model.bounds = {{-1.0f, 0.0f, 0.5f}, {1.0f, 2.0f, 0.8f}};
    model.generatedChannels = {{10, 1}, {2, 3}};
    Options o;
    o.resolution = 512;
    o.samples = 64;
    o.bits = 16;
    o.margin = 8;
    o.distance = 2.5f;
    o.denoise = true;
    o.channels = {{2, 0}, {10, 1}};
    JobResult result;
    result.uvCoverage = {{2, 100, 5, 7, false}};

    const json::Value manifest = build_bake_manifest(model, o, result, o.distance, manifest_texture_rows({}),
                                                     manifest_artifact_rows({}));
    // Floats are widened to double before writing: 2.5 is exact in float, but the bound 0.8f
    // becomes 0.800000011920929.
    EXPECT_EQ(json::to_compact(*manifest.find("bakeSettings")),
              R"({"aoContrast":1.0,"aoDistance":2.5,"aoStrength":1.0,"bits":16,)"
              R"("bounds":[[-1.0,0.0,0.5],[1.0,2.0,0.800000011920929]],"curvatureConcaveStrength":1.0,)"
              R"("curvatureConvexStrength":1.0,"denoise":true,"distance":2.5,"margin":8,"resolution":512,)"
              R"("samples":64,"thicknessContrast":1.0,"thicknessSamples":64,"thicknessStrength":1.0,"units":"meters"})");
    // Keys are material numbers as text, so "10" sorts before "2" whatever the insertion order.
    EXPECT_EQ(json::to_compact(*manifest.find("selectedChannels")), R"({"10":1,"2":0})");
    EXPECT_EQ(json::to_compact(*manifest.find("generatedChannels")), R"({"10":1,"2":3})");
    EXPECT_EQ(json::to_compact(*manifest.find("uvCoverage")),
              R"([{"coveredPixels":100,"material":2,"sharedPixels":5,"sharedSamples":7,"sharedSamplesTruncated":false}])");
    EXPECT_EQ(json::to_compact(*manifest.find("artifacts")), "[]");
    EXPECT_EQ(manifest.find("model")->as_string(), "crate");
    EXPECT_EQ(manifest.find("sourceFormat")->as_string(), "obj");
    const auto& conventions = manifest.find("meshMapConventions")->as_object();
    EXPECT_EQ(conventions.size(), 16u);
    EXPECT_EQ(conventions.at("normal").as_string(), "OpenGL tangent space; +Y");
    EXPECT_EQ(conventions.at("uvAddressing").as_string(), "repeat; each integer UV tile maps to the same 0-1 texture");

    o.aoStrength = 0.8f;
    o.thicknessSamples = 32;
    // aoDistance follows the 0.5 argument, not o.distance, which is still 2.5; aoStrength and
    // thicknessSamples show the values just set, 0.8f widened again.
    const json::Value explicit_settings = build_bake_manifest(model, o, result, 0.5f, json::Array{}, json::Array{});
    const auto& settings = explicit_settings.find("bakeSettings")->as_object();
    EXPECT_EQ(json::to_compact(settings.at("aoStrength")), "0.800000011920929");
    EXPECT_EQ(json::to_compact(settings.at("aoDistance")), "0.5");
    EXPECT_EQ(json::to_compact(settings.at("thicknessSamples")), "32");
}

}  // namespace
}  // namespace veko
