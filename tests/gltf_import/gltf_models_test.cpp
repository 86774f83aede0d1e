// The shared real-world models through the built worker's import command, as a host runs it.
#include <gtest/gtest.h>

#include <filesystem>

#include "helpers/run_worker.hpp"

namespace veko {
namespace {

using testing::run_worker;
using testing::TempDir;

// Folder of shared sample models, fixed at build time. When it is absent, each test here is
// skipped.
const std::string kModels = VEKO_SHARED_MODELS_DIR;

TEST(GltfModels, ImportOrRefuseAsExpected) {
    if (!std::filesystem::is_directory(kModels)) GTEST_SKIP() << "no shared models at " << kModels;
    const struct {
        std::string file;
        std::string expected;  // a piece of the last event line
    } cases[] = {
        {"Box/glTF/Box.gltf", "\"triangleCount\":12,"},
        {"Box/glTF-Embedded/Box.gltf", "\"triangleCount\":12,"},
        {"Box/glTF-Binary/Box.glb", "\"triangleCount\":12,"},
        {"TriangleWithoutIndices/glTF/TriangleWithoutIndices.gltf", "\"triangleCount\":1,"},
        {"MultiUVTest/glTF-Binary/MultiUVTest.glb", "\"triangleCount\":12,"},
        {"OrientationTest/glTF/OrientationTest.gltf", "\"triangleCount\":524,"},
        {"Lantern/glTF/Lantern.gltf", "\"triangleCount\":5394,"},
        {"NegativeScaleTest/glTF-Binary/NegativeScaleTest.glb", "\"triangleCount\":7724,"},
        {"SciFiHelmet/glTF/SciFiHelmet.gltf", "\"triangleCount\":23358,"},
        {"GlassVaseFlowers/glTF-Binary/GlassVaseFlowers.glb", "\"triangleCount\":14036,"},
        {"AssetGen_Node_Attribute/Node_Attribute_08.gltf", "\"triangleCount\":54,"},
        {"AssetGen_NormalizedUV/Mesh_PrimitiveAttribute_01.gltf", "\"triangleCount\":2,"},
        {"RiggedSimple/glTF/RiggedSimple.gltf", "\"error\":\"节点 2 含蒙皮，请导出静态网格\""},
        {"AnimatedMorphCube/glTF-Binary/AnimatedMorphCube.glb", "\"error\":\"对象 0 含形变目标，请导出静态网格\""},
        {"MeshPrimitiveModes/glTF/MeshPrimitiveModes.gltf", "\"error\":\"对象 0 不是三角列表，请三角化后导出\""},
    };
    for (const auto& c : cases) {
        TempDir out;
        // Runs the built worker as its own process with the import command, the model path, a job
        // name and an output folder made fresh for each model.
        const auto run = run_worker({"import", kModels + "/" + c.file, "job", out.path()});
        // Expected text containing "error" marks a refusal, which must exit with 1; an import must
        // exit with 0.
        const bool refused = c.expected.find("\"error\"") != std::string::npos;
        EXPECT_EQ(run.exit_code, refused ? 1 : 0) << c.file << "\n" << run.err;
        // Guards the back() call below. The last event line carries either the triangle count or
        // the refusal.
        ASSERT_FALSE(run.lines().empty()) << c.file;
        // The last line is cut to 400 characters in the failure message because it can be long.
        EXPECT_NE(run.lines().back().find(c.expected), std::string::npos) << c.file << "\n" << run.lines().back().substr(0, 400);
    }
}

// The float and the normalised-byte versions of the same quad carry the same UV layout.
TEST(GltfModels, NormalisedByteTexcoordsMatchTheFloatReference) {
    if (!std::filesystem::is_directory(kModels)) GTEST_SKIP() << "no shared models at " << kModels;
    std::string model_json[2];
    for (int i = 0; i < 2; ++i) {
        TempDir out;
        // i picks Mesh_PrimitiveAttribute_00 and then _01, the float and normalised-byte versions
        // of the quad.
        const auto run = run_worker({"import", kModels + "/AssetGen_NormalizedUV/Mesh_PrimitiveAttribute_0" +
                                                   std::to_string(i) + ".gltf", "job", out.path()});
        ASSERT_EQ(run.exit_code, 0) << run.out;
        model_json[i] = testing::read_file(out.file("model.json"));
    }
    // Only the text from the "triangles" member to the end must match, so members before it may
    // differ.
    const size_t at = model_json[0].find("\"triangles\"");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(model_json[0].substr(at), model_json[1].substr(at));
}

}  // namespace
}  // namespace veko
