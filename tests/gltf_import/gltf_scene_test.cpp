/*
 * Builds glTF documents in memory with TestDocument, loads them through load_model and checks the
 * resulting Model. The checks cover object and material naming and numbering, which scene is
 * walked, node transforms applied to positions and normals, texture coordinate sets, sparse
 * accessors, and the messages for refused documents. Each load writes the text into its own
 * temporary folder and reports ample memory, so only the document decides the outcome. load_ok
 * records a failure but still returns a Model, while load_error turns the result into one string
 * to compare.
 */
#include <gtest/gtest.h>

#include "gltf_test_document.hpp"
#include "helpers/run_worker.hpp"
#include "model/model_loading.hpp"
#include "support/normalize_or_zero.hpp"

namespace veko {
namespace {

using testing::TempDir;
using testing::TestDocument;
using testing::write_file;

// Reports 2^40 bytes (1 TiB) available, so the memory pre-check never refuses these small
// documents.
platform::AvailableMemorySource plenty() {
    return [] { return Result<uint64_t>(uint64_t{1} << 40); };
}

// Each call writes into a fresh temporary folder, so documents never see one another's files.
Result<Model> load_text(const std::string& text, const std::string& name = "scene.gltf") {
    TempDir dir;
    write_file(dir.file(name), text);
    return load_model(dir.file(name), plenty());
}

// On failure the error is recorded as a test failure and an empty Model is returned, so the
// calling test can carry on.
Model load_ok(const std::string& text) {
    Result<Model> model = load_text(text);
    EXPECT_TRUE(model.ok()) << (model.ok() ? "" : model.error());
    return model.ok() ? *model : Model{};
}

// Returns "(loaded)" on success, without a triangle count, and the loader's message otherwise.
std::string load_error(const std::string& text) {
    Result<Model> model = load_text(text);
    return model.ok() ? "(loaded)" : model.error();
}

// Three corners: the origin, one unit along x and one unit along y.
const std::vector<float> kTriangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};

TEST(GltfScene, ObjectsFollowTheNodeWalkAndFacesCountPerNode) {
    TestDocument doc;
    const int positions = doc.floats(kTriangle, "VEC3");
    const std::string prim = "{\"attributes\":{\"POSITION\":" + std::to_string(positions) + "}}";
    // Scene roots are nodes 0 and 4. Node 0 has no mesh and only children 1 to 3. Mesh 0 has two
    // primitives, and mesh 1, named Body, has one.
    const Model model = load_ok(doc.json(
        "\"scenes\":[{\"nodes\":[0,4]}],"
        "\"nodes\":[{\"name\":\"root\",\"children\":[1,2,3]},{\"name\":\"child\",\"mesh\":0,\"translation\":[5,0,0]},"
        "{\"mesh\":1},{\"mesh\":0},{\"name\":\"\",\"mesh\":1}],"
        "\"meshes\":[{\"primitives\":[" + prim + "," + prim + "]},{\"name\":\"Body\",\"primitives\":[" + prim + "]}]"));

    EXPECT_EQ(model.units, "米（glTF）");
    EXPECT_EQ(model.sourceFormat, "gltf");
    // There is one object per mesh-carrying node, in walk order: nodes 1, 2, 3, then 4. A node's
    // name wins, even an empty one as on node 4. Node 2 has no name and takes its mesh's name
    // Body. Node 3 has neither and gets the fallback name.
    EXPECT_EQ(model.objects, (std::vector<Named>{{0, "child"}, {1, "Body"}, {2, "对象"}, {3, ""}}));
    // With no materials in the document, the default material alone takes index 0.
    EXPECT_EQ(model.materials, (std::vector<Named>{{0, "默认材质"}}));
    std::vector<std::pair<uint64_t, uint64_t>> faces;
    for (const Triangle& t : model.triangles) faces.emplace_back(t.object, t.sourceFace);
    // sourceFace counts faces per object across its primitives. Nodes 1 and 3 each hold mesh 0's
    // two one-triangle primitives, so their faces count 0 and 1.
    EXPECT_EQ(faces, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}, {3, 0}}));
    // The child carries its own translation; the node sharing the mesh keeps an untransformed copy.
    EXPECT_EQ(model.triangles[0].positions[1], (Vec3{6, 0, 0}));
    // triangles[3] is node 3's first face: the same mesh, with no transform.
    EXPECT_EQ(model.triangles[3].positions[1], (Vec3{1, 0, 0}));
    EXPECT_TRUE(model.triangles[0].uvs.empty());
    EXPECT_EQ(model.triangles[0].material, 0u);
}

TEST(GltfScene, MaterialsKeepDocumentOrderWithTheDefaultLast) {
    TestDocument doc;
    const std::string p = std::to_string(doc.floats(kTriangle, "VEC3"));
    const Model model = load_ok(doc.json(
        "\"materials\":[{\"name\":\"a\"},{},{\"name\":\"\"}],\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + p + "},\"material\":1},"
        "{\"attributes\":{\"POSITION\":" + p + "}}]}]"));
    // Document materials keep indices 0 to 2. The unnamed one gets a fallback name, the empty name
    // stays empty, and the default is appended at 3, after all of them.
    EXPECT_EQ(model.materials, (std::vector<Named>{{0, "a"}, {1, "材质"}, {2, ""}, {3, "默认材质"}}));
    ASSERT_EQ(model.triangles.size(), 2u);
    EXPECT_EQ(model.triangles[0].material, 1u);
    // A primitive without a material points at the appended default.
    EXPECT_EQ(model.triangles[1].material, 3u);
}

TEST(GltfScene, SceneChoice) {
    TestDocument doc;
    const std::string p = std::to_string(doc.floats(kTriangle, "VEC3"));
    const std::string rest = "\"nodes\":[{\"name\":\"first\",\"mesh\":0},{\"name\":\"second\",\"mesh\":0}],"
                             "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + p + "}}]}]";
    const std::string scenes = "\"scenes\":[{\"nodes\":[0]},{\"nodes\":[1]}]";
    // Without a "scene" member, scene 0 is walked; with "scene":1, the second scene's node is
    // walked. With no scenes array at all, the load is refused.
    EXPECT_EQ(load_ok(doc.json(rest + "," + scenes)).objects.at(0).name, "first");
    EXPECT_EQ(load_ok(doc.json(rest + "," + scenes + ",\"scene\":1")).objects.at(0).name, "second");
    EXPECT_EQ(load_error(doc.json(rest)), "glTF 没有场景");
}

TEST(GltfScene, Refusals) {
    TestDocument doc;
    const std::string p = std::to_string(doc.floats(kTriangle, "VEC3"));
    // Seven corners (21 floats), which cannot form whole triangles when there are no indices.
    const std::string seven = std::to_string(doc.floats(std::vector<float>(21, 0.5f), "VEC3"));
    // Index 3 points past the three corners.
    const std::string bad_index = std::to_string(doc.u16({0, 1, 3}, "SCALAR"));
    // Two UV pairs for three corners.
    const std::string short_uv = std::to_string(doc.floats({0, 0, 1, 1}, "VEC2"));
    // Three VEC2 pairs, which cannot serve as VEC3 positions.
    const std::string vec2 = std::to_string(doc.floats({0, 0, 1, 1, 0, 1}, "VEC2"));
    const std::string mesh = "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + p + "}}]}]";
    // Node 0 carries a sound mesh and node 1 the primitive under test, so primitive refusals name
    // object 1.
    auto with_prim = [&](const std::string& prim) {
        return "\"scenes\":[{\"nodes\":[0,1]}],\"nodes\":[{\"mesh\":0},{\"mesh\":1}],\"meshes\":[{\"primitives\":[{"
               "\"attributes\":{\"POSITION\":" + p + "}}]},{\"primitives\":[" + prim + "]}]";
    };
    const struct {
        std::string rest;
        std::string message;
    } cases[] = {
        {"\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"children\":[1]},{\"children\":[0]}]",
         "节点 0 被循环引用，请修复模型节点层级"},
        {"\"scenes\":[{\"nodes\":[0,1]}],\"nodes\":[{\"children\":[2]},{\"children\":[2]},{}]",
         "节点 2 被循环引用，请修复模型节点层级"},
        {"\"scenes\":[{\"nodes\":[0,0]}],\"nodes\":[{}]", "节点 0 被循环引用，请修复模型节点层级"},
        {"\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"children\":[1]},{\"mesh\":0,\"skin\":0}],\"skins\":[{\"joints\":[0]}]," + mesh,
         "节点 1 含蒙皮，请导出静态网格"},
        {"\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0,\"scale\":[0,1,1]}]," + mesh, "节点 0 变换不可逆"},
        {"\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0,\"scale\":[1e-6,1e-6,1e-6]}]," + mesh, "节点 0 变换不可逆"},
        {with_prim("{\"attributes\":{\"POSITION\":" + p + "},\"targets\":[{\"POSITION\":" + p + "}]}"),
         "对象 1 含形变目标，请导出静态网格"},
        {with_prim("{\"attributes\":{\"POSITION\":" + p + "},\"mode\":1}"), "对象 1 不是三角列表，请三角化后导出"},
        {with_prim("{\"attributes\":{\"POSITION\":" + p + "},\"mode\":5}"), "对象 1 不是三角列表，请三角化后导出"},
        {with_prim("{\"attributes\":{\"NORMAL\":" + p + "}}"), "缺失 POSITION"},
        {with_prim("{\"attributes\":{\"POSITION\":" + vec2 + "}}"), "缺失 POSITION"},
        {with_prim("{\"attributes\":{\"POSITION\":" + seven + "}}"), "三角索引数量不是 3 的倍数"},
        {with_prim("{\"attributes\":{\"POSITION\":" + p + "},\"indices\":" + bad_index + "}"), "glTF 索引越界"},
        {with_prim("{\"attributes\":{\"POSITION\":" + p + ",\"TEXCOORD_0\":" + short_uv + "}}"), "UV 索引越界"},
    };
    // A node reached twice is refused as circular, whether through a cycle, through two parents or
    // by being listed twice as a root. A zero scale and a uniform 1e-6 scale are both refused as
    // not invertible. glTF mode 1 (lines) and mode 5 (triangle strip) are refused.
    for (const auto& c : cases) EXPECT_EQ(load_error(doc.json(c.rest)), c.message) << c.rest;
}

TEST(GltfScene, NestingDepthLimit) {
    TestDocument doc;
    const std::string p = std::to_string(doc.floats(kTriangle, "VEC3"));
    // Builds a straight chain: node i's only child is node i + 1, and the last node carries the
    // mesh. That nests the last node levels - 1 deep below the root.
    auto chain = [&](int levels) {
        std::string nodes;
        for (int i = 0; i < levels; ++i) {
            nodes += (i ? "," : "") + std::string(i + 1 < levels ? "{\"children\":[" + std::to_string(i + 1) + "]}"
                                                                 : "{\"mesh\":0}");
        }
        return doc.json("\"scenes\":[{\"nodes\":[0]}],\"nodes\":[" + nodes + "],\"meshes\":[{\"primitives\":[{"
                        "\"attributes\":{\"POSITION\":" + p + "}}]}]");
    };
    // 257 nodes, indices 0 to 256, still load. With 258 nodes, node 257 passes the limit of 256
    // and is the one named.
    EXPECT_EQ(load_ok(chain(257)).triangles.size(), 1u);
    EXPECT_EQ(load_error(chain(258)), "节点 257 嵌套层级过深（>256），请简化层级后导出");
}

TEST(GltfScene, MirroredNodeReversesCornersAndKeepsTheFrontSide) {
    TestDocument doc;
    // Corners (0,0,0), (1,0,0) and (0,1,1), with every normal (0,0,1); the node mirrors z.
    const std::string p = std::to_string(doc.floats({0, 0, 0, 1, 0, 0, 0, 1, 1}, "VEC3"));
    const std::string n = std::to_string(doc.floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3"));
    const Model model = load_ok(doc.json(
        "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0,\"scale\":[1,1,-1]}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + p + ",\"NORMAL\":" + n + "}}]}]"));
    ASSERT_EQ(model.triangles.size(), 1u);
    const Triangle& t = model.triangles[0];
    // z is negated (0 becomes -0.0f, which compares equal to 0), and corners 1 and 2 trade places.
    EXPECT_EQ(t.positions, (std::array<Vec3, 3>{Vec3{0, 0, -0.0f}, Vec3{0, 1, -1}, Vec3{1, 0, -0.0f}}));
    for (const Vec3& normal : t.normals) EXPECT_EQ(normal, (Vec3{0, 0, -1}));
    const Vec3 e1{t.positions[1][0] - t.positions[0][0], t.positions[1][1] - t.positions[0][1],
                  t.positions[1][2] - t.positions[0][2]};
    const Vec3 e2{t.positions[2][0] - t.positions[0][0], t.positions[2][1] - t.positions[0][1],
                  t.positions[2][2] - t.positions[0][2]};
    // The edges (0,1,-1) and (1,0,0) give a cross-product z of 0*0 - 1*1 = -1. Without the corner
    // swap it would be +1, facing away from the normals.
    const float face_z = e1[0] * e2[1] - e1[1] * e2[0];
    EXPECT_LT(face_z, 0.0f);  // the face normal points along the stored vertex normals
}

TEST(GltfScene, NormalsAreTransformedAndMissingOnesFallBackToTheFace) {
    TestDocument doc;
    const std::string p = std::to_string(doc.floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, "VEC3"));
    const std::string n = std::to_string(doc.floats({1, 0, 0, 1, 1, 0}, "VEC3"));  // only two normals
    const std::string i = std::to_string(doc.u8({0, 1, 2, 3, 2, 1}, "SCALAR"));
    const Model model = load_ok(doc.json(
        "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0,\"scale\":[2,1,1]}],\"meshes\":[{\"primitives\":[{"
        "\"attributes\":{\"POSITION\":" + p + ",\"NORMAL\":" + n + "},\"indices\":" + i + "}]}]"));
    ASSERT_EQ(model.triangles.size(), 2u);
    const Triangle& first = model.triangles[0];
    // Corner (1,0,0) scaled by 2 in x.
    EXPECT_EQ(first.positions[1], (Vec3{2, 0, 0}));
    // (1,0,0) times the inverse transpose, scale (0.5,1,1), is (0.5,0,0), which normalises back to
    // (1,0,0).
    EXPECT_EQ(first.normals[0], (Vec3{1, 0, 0}));
    // The inverse transpose of the scale; finishing normalises the unit vector once more.
    EXPECT_EQ(first.normals[1], normalize_or_zero(normalize_or_zero({0.5f, 1, 0})));
    EXPECT_EQ(first.normals[2], (Vec3{0, 0, 1}));                  // no normal for index 2: the face's
    // Corner 3 has no normal either. The second face, (2,1,0), (0,1,0), (2,0,0), also faces +z, so
    // its normal is (0,0,1).
    EXPECT_EQ(model.triangles[1].normals[0], (Vec3{0, 0, 1}));
}

TEST(GltfScene, TexcoordSets) {
    TestDocument doc;
    const std::string p = std::to_string(doc.floats(kTriangle, "VEC3"));
    const std::string f = std::to_string(doc.floats({0.25f, 0.25f, 0, 0, 1, 1}, "VEC2"));
    // Normalised unsigned bytes, where 255 reads as 1. Eight values make four pairs for three
    // corners.
    const std::string b = std::to_string(doc.u8({255, 0, 0, 255, 0, 0, 0, 0}, "VEC2", ",\"normalized\":true"));
    // Normalised unsigned shorts, where 65535 reads as 1.
    const std::string s = std::to_string(doc.u16({65535, 0, 0, 65535, 0, 0}, "VEC2", ",\"normalized\":true"));
    const std::string v3 = std::to_string(doc.floats({0, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC3"));
    auto load_uvs = [&](const std::string& attributes) {
        const Model model = load_ok(doc.json(
            "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{"
            "\"attributes\":{\"POSITION\":" + p + attributes + "}}]}]"));
        // Returns an empty set when the load produced no triangles, so the checks fail without
        // indexing into an empty list.
        return model.triangles.empty() ? UvSets{} : model.triangles[0].uvs;
    };
    UvSets expected;
    // Each v becomes 1 - v: (0.25,0.25) turns into (0.25,0.75), and (0,0) into (0,1).
    expected.set(0, {Vec2{0.25f, 0.75f}, Vec2{0, 1}, Vec2{1, 0}});
    EXPECT_EQ(load_uvs(",\"TEXCOORD_0\":" + f), expected);

    const UvSets bytes = load_uvs(",\"TEXCOORD_0\":" + b);
    ASSERT_TRUE(bytes.contains(0));
    // The byte pair (255,0) reads as (1,0) and flips to (1,1); (0,255) reads as (0,1) and flips to
    // (0,0).
    EXPECT_EQ((*bytes.find(0))[0], (Vec2{1, 1}));
    EXPECT_EQ((*bytes.find(0))[1], (Vec2{0, 0}));
    const UvSets shorts = load_uvs(",\"TEXCOORD_0\":" + s);
    ASSERT_TRUE(shorts.contains(0));
    EXPECT_EQ((*shorts.find(0))[0], (Vec2{1, 1}));

    // A lone TEXCOORD_1 is kept under set 1, with no empty set 0 added.
    const UvSets only_second = load_uvs(",\"TEXCOORD_1\":" + f);
    EXPECT_EQ(only_second.size(), 1u);
    EXPECT_TRUE(only_second.contains(1));

    const UvSets both = load_uvs(",\"TEXCOORD_10\":" + b + ",\"TEXCOORD_2\":" + f);
    std::vector<uint32_t> order;
    for (const auto& entry : both) order.push_back(entry.first);
    // Sets are ordered by number, so 2 comes before 10, unlike the attribute text, where "10"
    // sorts first.
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 10}));

    EXPECT_TRUE(load_uvs(",\"TEXCOORD_0\":" + v3).empty());  // unreadable as pairs: skipped quietly
}

// Sparse entries over a base view, or over zeros when the accessor has no view; with neither there is
// nothing to read.
TEST(GltfScene, SparseAccessorOverridesItsBase) {
    TestDocument doc;
    // The raw 36 bytes of kTriangle as the base, with no view or accessor created for them.
    const size_t base = doc.bytes(std::string(reinterpret_cast<const char*>(kTriangle.data()), 36));
    const uint16_t indices_data[2] = {1, 2};
    const float values_data[6] = {2, 0, 0, 0, 3, 0};
    // Two unsigned-short indices, 1 and 2, naming the elements to replace.
    const size_t indices = doc.bytes(std::string(reinterpret_cast<const char*>(indices_data), 4));
    // Replacement values (2,0,0) and (0,3,0) for those two elements.
    const size_t values = doc.bytes(std::string(reinterpret_cast<const char*>(values_data), 24));
    auto view = [](size_t offset, size_t length) {
        return "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" +
               std::to_string(length) + "}";
    };
    const std::string views =
        "\"bufferViews\":[" + view(base, 36) + "," + view(indices, 4) + "," + view(values, 24) + "]";
    // Two sparse entries: the indices come from view 1 as unsigned shorts (5123), and the values
    // come from view 2.
    const std::string sparse =
        ",\"sparse\":{\"count\":2,\"indices\":{\"bufferView\":1,\"componentType\":5123},\"values\":{\"bufferView\":2}}";
    // The pieces get views and the accessor written by hand.
    auto document = [&](const std::string& accessor) {
        std::string text = doc.json(
            "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
            "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}]");
        // bytes() added no views or accessors, so json() wrote both arrays empty. 16 and 14 are
        // the lengths of those empty members' text.
        text.replace(text.find("\"bufferViews\":[]"), 16, views);
        text.replace(text.find("\"accessors\":[]"), 14, "\"accessors\":[" + accessor + "]");
        return text;
    };
    const std::string kind = "\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"";
    // Runs once with view 0 as the base and once with no view, where the base is zeros. Corner 0
    // is (0,0,0) either way, and the sparse entries supply corners 1 and 2.
    for (const std::string& accessor : {"{\"bufferView\":0," + kind + sparse + "}", "{" + kind + sparse + "}"}) {
        const Model model = load_ok(document(accessor));
        ASSERT_EQ(model.triangles.size(), 1u) << accessor;
        EXPECT_EQ(model.triangles[0].positions, (std::array<Vec3, 3>{Vec3{0, 0, 0}, Vec3{2, 0, 0}, Vec3{0, 3, 0}}))
            << accessor;
    }
    // With no view and no sparse data there is nothing to read, so POSITION counts as missing.
    EXPECT_EQ(load_error(document("{" + kind + "}")), "缺失 POSITION");
}

}  // namespace
}  // namespace veko
