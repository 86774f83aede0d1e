/*
 * Checks the OBJ reader in two ways. It reads the same file at many block sizes and requires each
 * answer to equal the one read at the default size, and it checks exact parse results for the
 * shared body kBody. read flattens each ObjReadResult into an Outcome. expect_same compares two
 * Outcomes field by field, so every answer is checked whole, errors included.
 */
#include <gtest/gtest.h>

#include "helpers/run_worker.hpp"
#include "model/obj_reader.hpp"

namespace veko {
namespace {

using testing::TempDir;
using testing::write_file;

// The reader's whole answer as one comparable text-free value.
struct Outcome {
    std::string error;
    ObjGeometry geometry;
};

// A failure becomes its error text with empty geometry, and a success has an empty error. Two
// Outcomes therefore match only if both failed with the same text or both succeeded with equal
// geometry.
Outcome read(const std::string& path, size_t block_size) {
    ObjReadResult result = read_obj(path, block_size);
    if (!result.geometry) return {result.geometry.error(), {}};
    return {"", std::move(*result.geometry)};
}

// Each field gets its own check so a mismatch names the field, and `what` names the file case and
// block size.
void expect_same(const Outcome& a, const Outcome& b, const std::string& what) {
    EXPECT_EQ(a.error, b.error) << what;
    EXPECT_EQ(a.geometry.positions, b.geometry.positions) << what;
    EXPECT_EQ(a.geometry.texcoords, b.geometry.texcoords) << what;
    EXPECT_EQ(a.geometry.normals, b.geometry.normals) << what;
    EXPECT_EQ(a.geometry.positionIndices, b.geometry.positionIndices) << what;
    EXPECT_EQ(a.geometry.texcoordIndices, b.geometry.texcoordIndices) << what;
    EXPECT_EQ(a.geometry.normalIndices, b.geometry.normalIndices) << what;
    EXPECT_EQ(a.geometry.meshes, b.geometry.meshes) << what;
    EXPECT_EQ(a.geometry.mtllibNames, b.geometry.mtllibNames) << what;
}

// Negative indices count back from the last vertex so far: with four positions, -4/-3/-2 map to
// 0/1/2. The "l" and "p" lines add no face indices. The 300 spaces make one line longer than every
// small block tried.
const std::string kBody =
    "# sections, relative indices, comments, CRLF and a long line\r\n"
    "mtllib a b.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0   # trailing comment\n"
    "vt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\r\n"
    "f 1/1/1 2/2/1 3/3/1\n"
    "o second\n"
    "g\n"
    "f -4/-3 -3/-2 -2/-1\n"
    "l 1 2 3\np 4\n"
    "f 2 4 3 " + std::string(300, ' ') + "\n"
    "o third\nv 2 2 2\nf -1 1 2\nf 1 2 3 4\n"
    "o empty\n";

// The text with every LF replaced by CR (a CR LF becomes CR CR).
std::string lone_carriage_returns(std::string text) {
    // Only LF bytes change, so each CR LF pair becomes two CRs, which the reader must treat as an
    // empty line.
    for (char& c : text) {
        if (c == '\n') c = '\r';
    }
    return text;
}

// Blocks of any size, down to one byte, join into what one block gives, failures included.
TEST(ObjReader, BlockSizeNeverChangesTheAnswer) {
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"good", kBody},
        {"late bad index", kBody + "f 1 2 99\n"},
        {"bad index before bad corner", kBody + "f 1 99 x\n"},
        {"bad corner", kBody + "f 1 2 x\n"},
        {"short polygon after bad index", kBody + "f 99 1\n"},
        {"bad vertex", kBody + "v 1 2\nf 1 2 99\n"},
        {"no final line feed", kBody + "f 1 2 3"},
        {"byte-order mark", "\xEF\xBB\xBFv 5 5 5\n" + kBody},
        {"lone carriage returns", lone_carriage_returns(kBody + "f 1 2 99\n")},
    };
    // Each case is written to the same file name in turn, and its default-size read is the
    // reference for that case.
    for (const auto& [name, text] : files) {
        write_file(dir.file("m.obj"), text);
        const Outcome whole = read(dir.file("m.obj"), kObjBlockSize);
        for (size_t block : {1, 2, 7, 16, 33, 100}) expect_same(read(dir.file("m.obj"), block), whole, name + " " + std::to_string(block));
    }
    write_file(dir.file("m.obj"), kBody);
    const Outcome good = read(dir.file("m.obj"), kObjBlockSize);
    ASSERT_EQ(good.error, "");
    EXPECT_EQ(good.geometry.mtllibNames, (std::vector<std::string>{"a b.mtl"}));
    ASSERT_EQ(good.geometry.meshes.size(), 4u);  // the closing "o empty" opens a mesh without faces
    EXPECT_EQ(good.geometry.meshes[3].faceCount, 0u);
    EXPECT_EQ(good.geometry.meshes[1].faceCount, 2u);
    EXPECT_EQ(good.geometry.meshes[2].faceVertexCounts, (std::vector<uint32_t>{3, 4}));
    // Faces in order: 1 2 3 gives 0,1,2; -4 -3 -2 gives 0,1,2; 2 4 3 gives 1,3,2; after the fifth
    // vertex, -1 1 2 gives 4,0,1; then 1 2 3 4 gives 0,1,2,3.
    EXPECT_EQ(good.geometry.positionIndices, (std::vector<uint32_t>{0, 1, 2, 0, 1, 2, 1, 3, 2, 4, 0, 1, 0, 1, 2, 3}));
    EXPECT_EQ(good.geometry.normalIndices[1], 0u);
    // The second face's corners give no normal, so its first corner, index 3 overall, holds the
    // no-index marker.
    EXPECT_EQ(good.geometry.normalIndices[3], kNoObjIndex);
    EXPECT_EQ(read(dir.file("m.obj").append(".none"), kObjBlockSize).error, "open file failed");

    // A lone CR ends a line as LF does; a byte-order mark is no part of the first line.
    write_file(dir.file("m.obj"), lone_carriage_returns(kBody));
    expect_same(read(dir.file("m.obj"), kObjBlockSize), good, "lone CR");
    write_file(dir.file("m.obj"), "\xEF\xBB\xBF" + kBody);
    expect_same(read(dir.file("m.obj"), kObjBlockSize), good, "byte-order mark");

    // Only five positions exist, so 99 is out of range. On this line the bad index comes before
    // the bad corner, and it is the error reported.
    write_file(dir.file("m.obj"), kBody + "f 1 99 x\n");
    EXPECT_EQ(read(dir.file("m.obj"), 5).error, "face vertex index out of bounds");
    // With only two corners, the out-of-range index is reported rather than the short polygon.
    write_file(dir.file("m.obj"), kBody + "f 99 1\n");
    EXPECT_EQ(read(dir.file("m.obj"), 5).error, "face vertex index out of bounds");
}

}  // namespace
}  // namespace veko
