// Imports whose materials have no UVs, so every set is unwrapped: many small materials, coincident copies of
// one triangle, and the same import on one CPU and on all of them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "helpers/run_worker.hpp"
#include "support/byte_source.hpp"
#include "support/json_value_reader.hpp"

namespace veko {
namespace {

using testing::read_file;
using testing::run_worker;
using testing::TempDir;
using testing::write_file;

// `materials` materials of one triangle each, spread on a grid; no texture coordinates.
std::string one_triangle_materials_obj(int materials) {
    // The mtllib name must match the many.mtl file each test writes beside the OBJ. All vertex
    // lines come before any face, so every face index is a plain global 1-based count.
    std::string obj = "mtllib many.mtl\n";
    for (int i = 0; i < materials; ++i) {
        // Ten triangles per row, two units apart, so triangles never touch: for i = 23, x = 6 and
        // y = 4. The third vertex is built by appending ".5" to y, giving (6, 4.5, 0.25), which
        // keeps the triangle non-degenerate.
        const int x = 2 * (i % 10), y = 2 * (i / 10);
        obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\nv " + std::to_string(x + 1) + " " +
               std::to_string(y) + " 0\nv " + std::to_string(x) + " " + std::to_string(y) + ".5 0.25\n";
    }
    // Triangle i uses vertices 3i+1 to 3i+3; for example, i = 2 gives "f 7 8 9". Each face has its
    // own usemtl line, so material m<i> owns exactly one triangle.
    for (int i = 0; i < materials; ++i) {
        obj += "usemtl m" + std::to_string(i) + "\nf " + std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) +
               " " + std::to_string(3 * i + 3) + "\n";
    }
    return obj;
}

// Emits only newmtl lines, with no textures or parameters. The names m0 to m(n-1) match the usemtl
// names written by one_triangle_materials_obj.
std::string many_mtl(int materials) {
    std::string mtl;
    for (int i = 0; i < materials; ++i) mtl += "newmtl m" + std::to_string(i) + "\n";
    return mtl;
}

// A closed torus (cut into charts by the unwrapper) followed by `copies` objects that each hold the same
// triangle, all in one material.
std::string torus_and_copies_obj(int rings, int sides, int copies) {
    // No usemtl line is written, so the torus and every copy fall into one material.
    std::string obj = "o torus\n";
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < sides; ++j) {
            // a is the ring angle and b is the side angle. With r = 3 + cos b, the tube has radius
            // 1 around a circle of radius 3.
            const double a = 2.0 * M_PI * i / rings, b = 2.0 * M_PI * j / sides, r = 3.0 + std::cos(b);
            obj += "v " + std::to_string(r * std::cos(a)) + " " + std::to_string(std::sin(b)) + " " +
                   std::to_string(r * std::sin(a)) + "\n";
        }
    }
    // The modulo wraps ring and side indices so the last row and column join the first, closing
    // the surface. For rings = 40 and sides = 30, index(40, 0) gives "1".
    auto index = [&](int i, int j) { return std::to_string((i % rings) * sides + (j % sides) + 1); };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < sides; ++j) {
            // Each grid cell splits into two triangles that share the diagonal from (i, j) to
            // (i+1, j+1).
            obj += "f " + index(i, j) + " " + index(i + 1, j) + " " + index(i + 1, j + 1) + "\n";
            obj += "f " + index(i, j) + " " + index(i + 1, j + 1) + " " + index(i, j + 1) + "\n";
        }
    }
    // These three vertices follow the rings*sides torus vertices, so their indices are
    // rings*sides+1 to rings*sides+3. For a 40 × 30 torus that is 1201 to 1203.
    obj += "v 10 0 0\nv 11 0 0\nv 10 1 0\n";
    const std::string first = std::to_string(rings * sides + 1);
    // Every copy object names the same three vertices. The result is `copies` triangles that
    // coincide exactly.
    for (int c = 0; c < copies; ++c) {
        obj += "o copy" + std::to_string(c) + "\nf " + first + " " + std::to_string(rings * sides + 2) + " " +
               std::to_string(rings * sides + 3) + "\n";
    }
    return obj;
}

// A glTF whose `nodes` nodes all place the same one-triangle mesh at the same spot.
std::string coincident_nodes_gltf(int nodes) {
    // list receives the scene's node indices 0 to n-1. entries receives n identical nodes, each
    // pointing at mesh 0. A comma goes before every item except the first.
    std::string list, entries;
    for (int i = 0; i < nodes; ++i) {
        list += (i ? "," : "") + std::to_string(i);
        entries += std::string(i ? "," : "") + "{\"mesh\":0}";
    }
    // Three corners (0,0,0), (1,0,0), (0,1,0) as little-endian floats, base64.
    const std::string buffer = "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA";
    // The single accessor has count 3 and type VEC3 over a 36-byte view. The primitive has only a
    // POSITION attribute, so the mesh carries no texture coordinates to reuse.
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + list + "]}],\"nodes\":[" + entries +
           "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],\"accessors\":[{\"bufferView\":0,"
           "\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1,1,0]}],\"bufferViews\":["
           "{\"buffer\":0,\"byteLength\":36}],\"buffers\":[{\"byteLength\":36,\"uri\":\"data:application/"
           "octet-stream;base64," + buffer + "\"}]}";
}

// A parse failure becomes a failed expectation that shows the offending line. The helper then
// returns an empty Value, so the caller can continue.
json::Value parse(const std::string& line) {
    Result<json::Value> value = json::read_document(ByteSource::from_memory(line));
    EXPECT_TRUE(value.ok()) << line;
    return value.ok() ? *value : json::Value();
}

// Every used material of the import summary got a generated set that its own check finds valid.
void expect_every_material_generated_and_valid(const json::Value& summary, size_t materials) {
    const json::Value* list = summary.find("materials");
    // ASSERT inside a void helper returns only from this helper. The calling test continues unless
    // it checks for fatal failures.
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->as_array().size(), materials);
    for (const json::Value& material : list->as_array()) {
        // Only the channel whose number equals selectedChannel is checked. If several channels
        // share that number, each of them is checked. found catches the case where none matches.
        const uint64_t selected = material.find("selectedChannel")->as_u64();
        bool found = false;
        for (const json::Value& channel : material.find("channels")->as_array()) {
            if (channel.find("channel")->as_u64() != selected) continue;
            found = true;
            EXPECT_TRUE(channel.find("generated")->as_bool()) << material.find("name")->as_string();
            EXPECT_TRUE(channel.find("valid")->as_bool()) << material.find("name")->as_string();
        }
        EXPECT_TRUE(found) << material.find("name")->as_string();
    }
    // The run must produce one generated-channel entry per material and no warnings at all.
    EXPECT_EQ(summary.find("generatedChannels")->as_object().size(), materials);
    EXPECT_TRUE(summary.find("warnings")->as_array().empty());
}

// Compares line by line: 50 materials, each with one triangle and no UVs, must all receive a
// generated UV set that passes its check. The worker must report the per-material phase once per
// material, counting up to 50 in order.
TEST(ImportUnwrap, ManyMaterialsWithoutUvsEachGetAValidGeneratedSet) {
    TempDir dir;
    write_file(dir.file("many.obj"), one_triangle_materials_obj(50));
    write_file(dir.file("many.mtl"), many_mtl(50));
    const auto run = run_worker({"import", dir.file("many.obj"), "j", dir.file("out")});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = run.lines();
    // The per-material progress lines come one per material, in material order.
    size_t next = 1;
    for (const std::string& line : lines) {
        if (line.find("检查并准备 UV · ") == std::string::npos) continue;
        // The closing quote after "/50" pins the position text to the end of the JSON string. A
        // progress line with an extra suffix would therefore not match.
        EXPECT_NE(line.find("检查并准备 UV · " + std::to_string(next) + "/50\""), std::string::npos) << line;
        ++next;
    }
    EXPECT_EQ(next, 51u);
    // The last stdout line must be the result event; its data field holds the import summary.
    const json::Value result = parse(lines.back());
    ASSERT_EQ(result.find("type")->as_string(), "result");
    expect_every_material_generated_and_valid(*result.find("data"), 50);
}

TEST(ImportUnwrap, CoincidentCopiesOfOneTriangleAllGetUvs) {
    TempDir dir;
    // All 400 nodes place the same one-triangle mesh in the same spot. triangleCount = 400 shows
    // each placement is counted as its own triangle, even though all of them coincide.
    write_file(dir.file("copies.gltf"), coincident_nodes_gltf(400));
    const auto run = run_worker({"import", dir.file("copies.gltf"), "j", dir.file("out")});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const json::Value summary = *parse(run.lines().back()).find("data");
    EXPECT_EQ(summary.find("triangleCount")->as_u64(), 400u);
    expect_every_material_generated_and_valid(summary, 1);
}

TEST(ImportUnwrap, SameOutputOnOneCpuAsOnAll) {
    TempDir dir;
    write_file(dir.file("many.obj"), one_triangle_materials_obj(30));
    write_file(dir.file("many.mtl"), many_mtl(30));
    // A 40 × 30 torus gives 2400 triangles, plus 60 coincident copies of one more triangle.
    write_file(dir.file("torus.obj"), torus_and_copies_obj(40, 30, 60));
    for (const char* model : {"many.obj", "torus.obj"}) {
        const auto all = run_worker({"import", dir.file(model), "j", dir.file("all")});
        // The single-CPU run writes into its own directory. This lets the two model.json files be
        // compared byte for byte afterwards.
        const auto one = run_worker({"import", dir.file(model), "j", dir.file("one")}, {.cpu_limit = 1});
        ASSERT_EQ(all.exit_code, 0) << all.out << all.err;
        ASSERT_EQ(one.exit_code, 0) << one.out << one.err;
        // Identical output shows the unwrap result does not depend on how many CPUs share the
        // work.
        EXPECT_EQ(read_file(dir.file("all/model.json")), read_file(dir.file("one/model.json"))) << model;
        EXPECT_TRUE(parse(all.lines().back()).find("data")->find("warnings")->as_array().empty()) << model;
    }
}

}  // namespace
}  // namespace veko
