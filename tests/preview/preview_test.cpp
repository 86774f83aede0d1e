/*
 * Checks the preview buffer and manifest that write_preview produces. The buffer is laid out per
 * batch as positions, normals and model triangle indices, followed by one UV section per set, and
 * the manifest gives each section's byte offset. Triangles come from numbered, so any position
 * float identifies its triangle. The raw bytes are read back with floats_at and u32_at to show
 * every section sits where the manifest says. The cases are one triangle, UV set order and
 * padding, batch grouping, a model large enough to span many pieces, and an empty model written to
 * a relative folder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "helpers/run_worker.hpp"
#include "model/preview_writer.hpp"
#include "support/json_write.hpp"

namespace veko {
namespace {

using testing::read_file;
using testing::TempDir;

// Position floats run base, base + 1, … base + 8 in corner order, so one coordinate tells which
// triangle a section holds; every triangle gets the same three unit-axis normals.
Triangle numbered(float base, uint64_t object, uint64_t material) {
    Triangle t;
    t.positions = {Vec3{base, base + 1, base + 2}, Vec3{base + 3, base + 4, base + 5}, Vec3{base + 6, base + 7, base + 8}};
    t.normals = {Vec3{0, 0, 1}, Vec3{0, 1, 0}, Vec3{1, 0, 0}};
    t.object = object;
    t.material = material;
    return t;
}

// The 4-byte values of a little-endian file.
std::vector<float> floats_at(const std::string& bytes, size_t offset, size_t count) {
    std::vector<float> values(count);
    // Copies raw bytes into host floats, so the file's little-endian order reads correctly only on
    // a little-endian host; offset + 4 * count must stay within bytes.
    std::memcpy(values.data(), bytes.data() + offset, 4 * count);
    return values;
}
uint32_t u32_at(const std::string& bytes, size_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

TEST(Preview, SingleTriangleLayout) {
    TempDir dir;
    Model model;
    model.triangles.push_back(numbered(10, 0, 0));
    model.triangles[0].uvs.set(0, UvTriple{Vec2{0.25f, 0.75f}, Vec2{1, 0}, Vec2{0, 1}});
    Result<json::Object> summary = write_preview(model, dir.path());
    ASSERT_TRUE(summary.ok()) << summary.error();

    const std::string bin = read_file(dir.file("preview.bin"));
    // 100 bytes for one triangle: 36 for positions (9 floats), 36 for normals, 4 for its model
    // index and 24 for UV set 0 (6 floats).
    ASSERT_EQ(bin.size(), 100u);
    EXPECT_EQ(floats_at(bin, 0, 9), (std::vector<float>{10, 11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(floats_at(bin, 36, 9), (std::vector<float>{0, 0, 1, 0, 1, 0, 1, 0, 0}));
    // The triangle section stores each triangle's index in the model, here 0.
    EXPECT_EQ(u32_at(bin, 72), 0u);
    EXPECT_EQ(floats_at(bin, 76, 6), (std::vector<float>{0.25f, 0.75f, 1, 0, 0, 1}));

    const std::string batches =
        "[{\"material\":0,\"normalOffset\":36,\"object\":0,\"positionOffset\":0,\"triangleCount\":1,"
        "\"triangleOffset\":72,\"uvOffsets\":{\"0\":76},\"vertexCount\":3}]";
    // Manifest keys come out in alphabetical order; the returned summary is the manifest plus
    // manifestPath.
    EXPECT_EQ(read_file(dir.file("preview.json")), "{\"batches\":" + batches + ",\"bufferPath\":\"" +
                                                       dir.file("preview.bin") + "\",\"byteLength\":100,\"version\":1}");
    EXPECT_EQ(json::to_compact(json::Value(*summary)),
              "{\"batches\":" + batches + ",\"bufferPath\":\"" + dir.file("preview.bin") +
                  "\",\"byteLength\":100,\"manifestPath\":\"" + dir.file("preview.json") + "\",\"version\":1}");
    // Nothing but the two files is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}

TEST(Preview, UvSectionsInSetOrderWithPadding) {
    TempDir dir;
    Model model;
    model.triangles = {numbered(0, 0, 0), numbered(9, 0, 0)};
    model.triangles[0].uvs.set(10, UvTriple{Vec2{1, 2}, Vec2{3, 4}, Vec2{5, 6}});
    model.triangles[0].uvs.set(2, UvTriple{Vec2{7, 8}, Vec2{9, 10}, Vec2{11, 12}});
    model.triangles[1].uvs.set(3, UvTriple{Vec2{13, 14}, Vec2{15, 16}, Vec2{17, 18}});
    Result<json::Object> summary = write_preview(model, dir.path());
    ASSERT_TRUE(summary.ok()) << summary.error();

    // n = 2: positions 0, normals 72, triangles 144, then set 2 at 152, set 3 at 200, set 10 at 248.
    const json::Value& batch = summary->at("batches").as_array().at(0);
    // Keys compare as strings, so "10" prints before "2" and "3", while the sections themselves
    // follow numeric set order.
    EXPECT_EQ(json::to_compact(*batch.find("uvOffsets")), "{\"10\":248,\"2\":152,\"3\":200}");
    const std::string bin = read_file(dir.file("preview.bin"));
    // 296 = 248 + 2 * 24: a UV section holds six floats per triangle of the batch, 48 bytes for n
    // = 2.
    ASSERT_EQ(bin.size(), 296u);
    EXPECT_EQ(u32_at(bin, 144), 0u);
    EXPECT_EQ(u32_at(bin, 148), 1u);
    const std::vector<float> half(6, 0.5f);
    // Set 2 belongs to triangle 0 only, so triangle 1's six floats there are 0.5 padding; likewise
    // triangle 0 is padded in set 3 and triangle 1 in set 10.
    EXPECT_EQ(floats_at(bin, 152, 12), (std::vector<float>{7, 8, 9, 10, 11, 12, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(floats_at(bin, 200, 6), half);
    EXPECT_EQ(floats_at(bin, 224, 6), (std::vector<float>{13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(floats_at(bin, 248, 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(floats_at(bin, 272, 6), half);
}

TEST(Preview, BatchesByObjectThenMaterialKeepModelOrder) {
    TempDir dir;
    Model model;
    model.triangles = {numbered(0, 0, 1), numbered(9, 0, 0), numbered(18, 0, 1), numbered(27, 1, 0)};
    Result<json::Object> summary = write_preview(model, dir.path());
    ASSERT_TRUE(summary.ok()) << summary.error();
    const json::Array& batches = summary->at("batches").as_array();
    ASSERT_EQ(batches.size(), 3u);
    const std::string bin = read_file(dir.file("preview.bin"));
    // Without UV sets each triangle takes 36 + 36 + 4 = 76 bytes, so four triangles fill 304.
    ASSERT_EQ(bin.size(), 4u * 76);
    // (0, 0): triangle 1; (0, 1): triangles 0 and 2; (1, 0): triangle 3. No UV set, so no UV section.
    EXPECT_EQ(json::to_compact(batches[0]),
              "{\"material\":0,\"normalOffset\":36,\"object\":0,\"positionOffset\":0,\"triangleCount\":1,"
              "\"triangleOffset\":72,\"uvOffsets\":{},\"vertexCount\":3}");
    // Batch (0, 1) starts right after batch (0, 0)'s 76 bytes; its triangle section sits at 76 +
    // 144 because it holds two triangles.
    EXPECT_EQ(batches[1].find("positionOffset")->as_u64(), 76u);
    EXPECT_EQ(u32_at(bin, 72), 1u);
    EXPECT_EQ(u32_at(bin, 76 + 144), 0u);
    EXPECT_EQ(u32_at(bin, 76 + 148), 2u);
    // The first position of its first member is 0 (triangle 0), that of its second is 18 (triangle
    // 2): members keep model order.
    EXPECT_EQ(floats_at(bin, 76, 1)[0], 0.0f);
    EXPECT_EQ(floats_at(bin, 76 + 36, 1)[0], 18.0f);
    EXPECT_EQ(batches[2].find("object")->as_u64(), 1u);
}

// Enough triangles that every section spans many pieces laid out side by side: each batch still lists its
// triangles in model order, every section where the manifest puts it.
TEST(Preview, LongBatchesEverySectionInPlace) {
    TempDir dir;
    Model model;
    // Objects cycle over 0..2 every 7 triangles and materials alternate, giving six (object,
    // material) batches; set 0 is on every third triangle, set 4 on every fifth.
    for (uint32_t t = 0; t < 150001; ++t) {
        Triangle triangle = numbered(static_cast<float>(t), (t / 7) % 3, t % 2);
        if (t % 3 == 0) triangle.uvs.set(0, UvTriple{Vec2{float(t), 1}, Vec2{2, 3}, Vec2{4, 5}});
        if (t % 5 == 0) triangle.uvs.set(4, UvTriple{Vec2{6, 7}, Vec2{8, float(t)}, Vec2{9, 10}});
        model.triangles.push_back(triangle);
    }
    Result<json::Object> summary = write_preview(model, dir.path());
    ASSERT_TRUE(summary.ok()) << summary.error();
    const std::string bin = read_file(dir.file("preview.bin"));
    ASSERT_EQ(summary->at("byteLength").as_u64(), bin.size());
    const json::Array& batches = summary->at("batches").as_array();
    ASSERT_EQ(batches.size(), 6u);
    uint64_t next_offset = 0;
    for (const json::Value& batch : batches) {
        const uint64_t object = batch.find("object")->as_u64();
        const uint64_t material = batch.find("material")->as_u64();
        std::vector<uint32_t> members;
        for (uint32_t t = 0; t < model.triangles.size(); ++t) {
            if (model.triangles[t].object == object && model.triangles[t].material == material) members.push_back(t);
        }
        ASSERT_EQ(batch.find("triangleCount")->as_u64(), members.size());
        const uint64_t positions = batch.find("positionOffset")->as_u64();
        const uint64_t normals = batch.find("normalOffset")->as_u64();
        const uint64_t triangles = batch.find("triangleOffset")->as_u64();
        const json::Value& uvs = *batch.find("uvOffsets");
        // Every batch is expected to carry both sets: set 0 follows the 4n bytes of triangle
        // indices, set 4 follows set 0's 24n bytes.
        ASSERT_EQ(json::to_compact(uvs), "{\"0\":" + std::to_string(triangles + 4 * members.size()) + ",\"4\":" +
                                             std::to_string(triangles + 28 * members.size()) + "}");
        const uint64_t set0 = uvs.find("0")->as_u64();
        const uint64_t set4 = uvs.find("4")->as_u64();
        EXPECT_EQ(positions, next_offset);
        for (size_t k = 0; k < members.size(); ++k) {
            const uint32_t t = members[k];
            // Float 8 is the last coordinate of the third corner, base + 8, which identifies
            // triangle t; a float holds t + 8 exactly for every t here.
            ASSERT_EQ(floats_at(bin, positions + 36 * k, 9)[8], static_cast<float>(t) + 8) << t;
            ASSERT_EQ(floats_at(bin, normals + 36 * k, 9), (std::vector<float>{0, 0, 1, 0, 1, 0, 1, 0, 0})) << t;
            ASSERT_EQ(u32_at(bin, triangles + 4 * k), t);
            ASSERT_EQ(floats_at(bin, set0 + 24 * k, 1)[0], t % 3 == 0 ? static_cast<float>(t) : 0.5f) << t;
            // Float 3 of set 4 is the v of the second corner, the one that carries t.
            ASSERT_EQ(floats_at(bin, set4 + 24 * k, 4)[3], t % 5 == 0 ? static_cast<float>(t) : 0.5f) << t;
        }
        // Batches are packed back to back: the next batch's positions begin where this batch's set
        // 4 ends.
        next_offset = set4 + 24 * members.size();
    }
    EXPECT_EQ(next_offset, bin.size());
}

TEST(Preview, EmptyModelAndRelativeFolderReplacingEarlierFiles) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("out"));
    // Stale files of other sizes must be replaced whole, not left partly overwritten.
    testing::write_file(dir.file("out/preview.json"), std::string(500, 'x'));
    testing::write_file(dir.file("out/preview.bin"), "old");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    Result<json::Object> summary = write_preview(Model{}, "out");
    // The working directory is restored before any assertion can return early, so a failure cannot
    // leave later tests running inside the temporary folder.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(summary.ok()) << summary.error();
    EXPECT_EQ(read_file(dir.file("out/preview.bin")), "");
    EXPECT_EQ(read_file(dir.file("out/preview.json")),
              "{\"batches\":[],\"bufferPath\":\"out/preview.bin\",\"byteLength\":0,\"version\":1}");
    EXPECT_EQ(summary->at("manifestPath").as_string(), "out/preview.json");
}

}  // namespace
}  // namespace veko
