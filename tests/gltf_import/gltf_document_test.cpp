/*
 * Loads glTF and GLB files written into a temporary folder through load_model and checks either
 * the triangle count or the exact error text. Documents come from TestDocument and glb_container.
 * The cases cover where buffer bytes come from, malformed GLB containers, invalid JSON and
 * out-of-range references, required extensions, sizes chosen to overflow or to exceed memory, and
 * the base64 decoder on its own. Every document case goes through load_error: write the file, load
 * it with a chosen memory figure, and fold the outcome into one string to compare.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "gltf_test_document.hpp"
#include "helpers/run_worker.hpp"
#include "model/model_loading.hpp"
#include "support/base64_decode.hpp"

namespace veko {
namespace {

using testing::glb_container;
using testing::TempDir;
using testing::TestDocument;
using testing::write_file;

// Reports the same available-memory figure on every call, so the loader's memory pre-check sees
// exactly the number a case chooses.
platform::AvailableMemorySource memory_of(uint64_t bytes) {
    return [bytes] { return Result<uint64_t>(bytes); };
}

// Writes the bytes as `name` inside `dir` and loads them. Success becomes "(loaded N)" with the
// triangle count and failure becomes the loader's error text, so both outcomes compare as one
// string. The default of 2^40 bytes (1 TiB) keeps the memory pre-check out of the way unless a
// case passes less. A `name` with a folder part needs that folder to exist first.
std::string load_error(const TempDir& dir, const std::string& name, const std::string& bytes,
                       uint64_t memory = uint64_t{1} << 40) {
    write_file(dir.file(name), bytes);
    Result<Model> model = load_model(dir.file(name), memory_of(memory));
    return model.ok() ? "(loaded " + std::to_string(model->triangles.size()) + ")" : model.error();
}

// A one-triangle document over `doc`'s single accessor 0.
const std::string kScene =
    "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":"
    "{\"POSITION\":0}}]}]";

// Nine floats as one VEC3 accessor: three corners in 36 bytes. They form accessor 0 over view 0
// and are the only data in buffer 0, which is what kScene points at.
TestDocument triangle_document() {
    TestDocument doc;
    doc.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    return doc;
}

TEST(GltfDocument, BufferSources) {
    TempDir dir;
    const TestDocument doc = triangle_document();
    // The buffer length as text ("36" here), reused in buffer entries and in the expected
    // short-read message.
    const std::string length = std::to_string(doc.bin().size());
    // Builds the document with a buffer entry that names `uri` in place of the default embedded
    // data URI.
    auto external = [&](const std::string& uri) {
        return doc.json(kScene, "{\"byteLength\":" + length + ",\"uri\":\"" + uri + "\"}");
    };
    // The folder must exist before the space-named buffer and data/up.gltf are written into it.
    std::filesystem::create_directory(dir.file("data"));
    // The space in this file name is written as %20 in the URI, so that case loads only if
    // relative URIs are percent-decoded.
    write_file(dir.file("data/tri angle.bin"), doc.bin());
    // Only the first 20 of the 36 bytes, so the buffer declares more than the file holds.
    write_file(dir.file("short.bin"), doc.bin().substr(0, 20));
    // Reached from data/up.gltf through "../", which loads, and again by its absolute path, which
    // is refused.
    write_file(dir.file("outside.bin"), doc.bin());

    // A buffer with only a byteLength, the form buffer 0 takes when its bytes come from a GLB BIN
    // chunk.
    const std::string no_uri = doc.json(kScene, "{\"byteLength\":" + length + "}");
    // Kept in a named string because glb_container takes the BIN chunk by pointer; null leaves the
    // chunk out.
    const std::string bin = doc.bin();
    const struct {
        std::string name;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"embedded.gltf", doc.json(kScene), "(loaded 1)"},
        {"external.gltf", external("data/tri%20angle.bin"), "(loaded 1)"},
        {"packed.glb", glb_container(no_uri, &bin), "(loaded 1)"},
        {"no_bin.glb", glb_container(no_uri, nullptr), "glTF 缓冲区: missing binary portion of binary glTF"},
        // The BIN chunk is buffer 0's alone: a second buffer without a URI has no bytes.
        {"second.glb", glb_container(doc.json(kScene, "{\"byteLength\":" + length + "},{\"byteLength\":4}"), &bin),
         "glTF 缓冲区: missing binary portion of binary glTF"},
        {"short.gltf", external("short.bin"),
         "glTF 缓冲区: buffer 0: expected " + length + " bytes but received 20 bytes"},
        {"missing.gltf", external("absent.bin"), "glTF 缓冲区: No such file or directory (os error 2)"},
        // A relative reference may lead into a sibling folder; absolute paths and other schemes are refused.
        {"data/up.gltf", external("../outside.bin"), "(loaded 1)"},
        {"absolute.gltf", external(dir.file("outside.bin")), "glTF 缓冲区: unsupported URI scheme"},
        {"web.gltf", external("https://example.com/x.bin"), "glTF 缓冲区: unsupported URI scheme"},
        {"base64.gltf", external("data:application/octet-stream;base64,!AAA"),
         "glTF 缓冲区: Invalid byte 33, offset 0."},
    };
    // All cases share one folder. The case name is streamed into each failure because several
    // cases expect the same message.
    for (const auto& c : cases) EXPECT_EQ(load_error(dir, c.name, c.bytes), c.expected) << c.name;
}

TEST(GltfDocument, GlbContainerFaults) {
    TempDir dir;
    const TestDocument doc = triangle_document();
    const std::string text = doc.json(kScene);
    // A GLB holding only the JSON chunk: a 12-byte header, an 8-byte chunk header, then the JSON
    // padded with spaces to a multiple of 4.
    const std::string good = glb_container(text, nullptr);
    // Overwrites bytes in place starting at `at`. The replaced span is as long as the new text, so
    // the size stays the same.
    auto patched = [](std::string bytes, size_t at, const std::string& with) { return bytes.replace(at, with.size(), with); };
    // Writes the value in host byte order. GLB fields are little-endian, so the patched lengths
    // read as written only on little-endian hosts.
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    const std::string bin = "abcd";
    // A JSON chunk followed by a 4-byte BIN chunk, used as the base for patching the second
    // chunk's header.
    const std::string json_then_json = glb_container(text, &bin);
    // Offset of the second chunk header: 12 for the file header, 8 for the JSON chunk header, plus
    // the padded JSON length. That length is good.size() - 20 because `good` holds only those
    // three parts. The length field sits at this offset and the type field 4 bytes later.
    const size_t second_chunk = 12 + 8 + (good.size() - 20);

    // Offset 12 is the JSON chunk's length field and 16 its type field. A 10-byte file is shorter
    // than the header, and dropping one byte leaves the declared total unmet. 2^30 and 64 are
    // lengths larger than the bytes that follow them.
    const struct {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {good, "(loaded 1)"},
        {glb_container(text, nullptr, 1), "glTF: unsupported version"},
        {good.substr(0, 10), "glTF: could not completely read the object"},
        {good.substr(0, good.size() - 1), "glTF: could not completely read the object"},
        {patched(good, 16, std::string("BIN\0", 4)), "glTF: was not expecting BIN\\0 chunk"},
        {patched(good, 16, "XXXX"), "glTF: unknown chunk type"},
        {patched(good, 12, u32(1u << 30)), "glTF: JSON chunk length exceeds that of slice"},
        {patched(json_then_json, second_chunk + 4, "JSON"), "glTF: was not expecting JSON chunk"},
        {patched(json_then_json, second_chunk, u32(64)), "glTF: BIN\\0 chunk length exceeds that of slice"},
    };
    // Cases are reported by index because their bytes are binary.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(load_error(dir, "case.glb", cases[i].bytes), cases[i].expected) << "case " << i;
    }
}

TEST(GltfDocument, DocumentFaults) {
    TempDir dir;
    const TestDocument doc = triangle_document();
    // The JSON is cut off after "asset":, and the parse error still carries the "glTF: " prefix;
    // rfind from position 0 tests only the start of the text.
    EXPECT_EQ(load_error(dir, "a.gltf", "{\"asset\":").rfind("glTF: ", 0), 0u);
    // The same parse error also gives a line and column, whose exact numbers are not pinned.
    EXPECT_NE(load_error(dir, "a.gltf", "{\"asset\":").find(" at line 1 column "), std::string::npos);
    // The document has one accessor and no materials, so POSITION 5 and material 2 both point past
    // their arrays. Every such fault is listed in one message, each ending in a semicolon.
    EXPECT_EQ(load_error(dir, "b.gltf", doc.json("\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
                                                 "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":5},"
                                                 "\"material\":2}]}]")),
              "glTF: invalid glTF: meshes[0].primitives[0].attributes[\"POSITION\"]: Index out of bounds; "
              "meshes[0].primitives[0].material: Index out of bounds;");
    // There is no nodes array at all and only one scene, so node 3 and scene 1 are both out of
    // range.
    EXPECT_EQ(load_error(dir, "c.gltf", doc.json("\"scenes\":[{\"nodes\":[3]}],\"scene\":1")),
              "glTF: invalid glTF: scenes[0].nodes[0]: Index out of bounds; scene: Index out of bounds;");
    TestDocument odd_type;
    // count_of takes 4 values per element for an unknown type, so this accessor declares count 2,
    // but the refusal is about the type string itself.
    odd_type.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC9");
    EXPECT_EQ(load_error(dir, "d.gltf", odd_type.json(kScene)), "glTF: invalid glTF: accessors[0].type: Invalid value;");
}

// Required extensions that change how geometry is stored are refused; those that change nothing the importer
// reads, and any merely used extension, are not.
TEST(GltfDocument, RequiredExtensions) {
    TempDir dir;
    const TestDocument doc = triangle_document();
    // Appends the extension members after kScene, so the one-triangle scene still loads whenever
    // no extension is refused.
    auto with = [&](const std::string& members) { return doc.json(kScene + "," + members); };
    const struct {
        std::string members;
        std::string expected;
    } cases[] = {
        {"\"extensionsRequired\":[\"KHR_draco_mesh_compression\"]",
         "glTF: invalid glTF: extensionsRequired[0]: Unsupported extension;"},
        {"\"extensionsUsed\":[\"KHR_texture_transform\",\"EXT_meshopt_compression\",\"KHR_mesh_quantization\"],"
         "\"extensionsRequired\":[\"KHR_texture_transform\",\"EXT_meshopt_compression\",\"KHR_mesh_quantization\"]",
         "glTF: invalid glTF: extensionsRequired[1]: Unsupported extension; extensionsRequired[2]: Unsupported extension;"},
        {"\"extensionsRequired\":[\"EXT_mesh_gpu_instancing\",7]",
         "glTF: invalid glTF: extensionsRequired[0]: Unsupported extension; extensionsRequired[1]: Invalid value;"},
        {"\"extensionsRequired\":\"KHR_lights_punctual\"", "glTF: invalid glTF: extensionsRequired: Invalid value;"},
        {"\"extensionsRequired\":[\"KHR_materials_variants\",\"KHR_materials_emissive_strength\",\"KHR_lights_punctual\","
         "\"KHR_texture_basisu\",\"EXT_texture_webp\",\"KHR_texture_transform\"]",
         "(loaded 1)"},
        {"\"extensionsUsed\":[\"KHR_draco_mesh_compression\",\"EXT_meshopt_compression\"]", "(loaded 1)"},
    };
    // A refusal names each offending extensionsRequired index. Of texture_transform, meshopt and
    // quantization, only indices 1 and 2 fail. A non-string entry gives Invalid value, and a plain
    // string in place of the array fails as a whole. Names listed only in extensionsUsed do not
    // block loading.
    for (const auto& c : cases) EXPECT_EQ(load_error(dir, "x.gltf", with(c.members)), c.expected) << c.members;
}

TEST(GltfDocument, HostileSizesAreRefusedWithoutReadingOutsideTheBuffer) {
    TempDir dir;
    TestDocument doc = triangle_document();
    // A count of 10^9 VEC3 floats needs 12,000,000,000 bytes from a 36-byte view. The accessor is
    // treated as unreadable, so the primitive ends with the POSITION refusal.
    const int huge_count = doc.raw_accessor("{\"bufferView\":0,\"componentType\":5126,\"count\":1000000000,\"type\":\"VEC3\"}");
    // A byteOffset 16 below 2^64, so adding any read size to it wraps past zero in 64-bit
    // arithmetic. This must also end as the POSITION refusal and not as a read.
    const int huge_offset = doc.raw_accessor(
        "{\"bufferView\":0,\"byteOffset\":18446744073709551600,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}");
    // 2^32 - 1 unsigned-int indices at 4 bytes each, which overflows a 32-bit byte count and far
    // exceeds the view.
    const int huge_index_count = doc.raw_accessor("{\"bufferView\":0,\"componentType\":5125,\"count\":4294967295,\"type\":\"SCALAR\"}");
    auto scene_with = [&](const std::string& primitive) {
        return doc.json("\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[" +
                        primitive + "]}]");
    };
    const std::string length = std::to_string(doc.bin().size());
    EXPECT_EQ(load_error(dir, "a.gltf", scene_with("{\"attributes\":{\"POSITION\":" + std::to_string(huge_count) + "}}")),
              "缺失 POSITION");
    EXPECT_EQ(load_error(dir, "b.gltf", scene_with("{\"attributes\":{\"POSITION\":" + std::to_string(huge_offset) + "}}")),
              "缺失 POSITION");
    // An index accessor that cannot be read leaves the positions in order.
    EXPECT_EQ(load_error(dir, "c.gltf", scene_with("{\"attributes\":{\"POSITION\":0},\"indices\":" +
                                                   std::to_string(huge_index_count) + "}")),
              "(loaded 1)");
    // A view reaching past its buffer makes every accessor over it unreadable.
    std::string past_end = scene_with("{\"attributes\":{\"POSITION\":0}}");
    // Raises view 0's byteLength from 36 to 40 while the buffer stays at 36. Only the view entry
    // ends in "36}"; the buffer entry's byteLength is followed by a comma, so the search cannot
    // land on it.
    past_end.replace(past_end.find("\"byteLength\":36}"), 16, "\"byteLength\":40}");
    EXPECT_EQ(load_error(dir, "d.gltf", past_end), "缺失 POSITION");

    const std::string two_buffers =
        "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":9223372036854775808},"
        "{\"byteLength\":9223372036854775808}]}";
    // Two buffers of 2^63 bytes sum to 2^64, which wraps a 64-bit total. The overflow message is
    // reported without any memory comparison.
    EXPECT_EQ(load_error(dir, "e.gltf", two_buffers), "glTF 缓冲区大小溢出");
    const std::string big = "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":1073741824}]}";
    // 1073741824 bytes is 1024 MiB against 1000 MiB available, so the pre-check refuses. The
    // buffer has no URI and is never read.
    EXPECT_EQ(load_error(dir, "f.gltf", big, 1000ull << 20),
              "模型解析内存预检查失败：输入缓冲区 1024 MiB，当前可用内存 1000 MiB");
    // An accessor without a view is read as zeros: its size is held against the memory like a buffer's.
    TestDocument zeros = triangle_document();
    // 89478485 VEC3 floats at 12 bytes each come to 1073741820 bytes, reported as 1024 MiB, which
    // is over the 1000 MiB offered. The single sparse entry reads from view 0.
    zeros.raw_accessor("{\"componentType\":5126,\"count\":89478485,\"type\":\"VEC3\",\"sparse\":{\"count\":1,"
                       "\"indices\":{\"bufferView\":0,\"componentType\":5125},\"values\":{\"bufferView\":0}}}");
    EXPECT_EQ(load_error(dir, "g.gltf", zeros.json(kScene), 1000ull << 20),
              "模型解析内存预检查失败：输入缓冲区 1024 MiB，当前可用内存 1000 MiB");
    // A MAT4 count of 2^64 - 1 at 64 bytes per element overflows the size total. Even with the
    // default memory, the result is the overflow message; the earlier zero-filled accessor stays
    // in the document as well.
    zeros.raw_accessor("{\"componentType\":5126,\"count\":18446744073709551615,\"type\":\"MAT4\",\"sparse\":{\"count\":1,"
                       "\"indices\":{\"bufferView\":0,\"componentType\":5125},\"values\":{\"bufferView\":0}}}");
    EXPECT_EQ(load_error(dir, "h.gltf", zeros.json(kScene)), "glTF 缓冲区大小溢出");
}

TEST(Base64, DecodesAndNamesTheFault) {
    const struct {
        std::string text;
        bool ok;
        std::string expected;  // the bytes, or the message
    } cases[] = {
        {"", true, ""},
        {"TWFu", true, "Man"},
        {"TWE=", true, "Ma"},
        {"TWE", true, "Ma"},
        {"TQ==", true, "M"},
        {"T", false, "Encoded text cannot have a 6-bit remainder."},
        {"TWFuT", false, "Encoded text cannot have a 6-bit remainder."},
        {"TW-u", false, "Invalid byte 45, offset 2."},
        {"TR==", false, "Invalid last symbol 82, offset 1."},
        {"T=Fu", false, "Invalid byte 61, offset 1."},
    };
    // Padding is optional ("TWE" gives "Ma"), and a lone trailing symbol leaves 6 bits and fails.
    // Errors give the byte value and its offset: '-' is 45 and '=' before the end is 61. In "TR=="
    // the R at offset 1 carries low bits that a one-byte result cannot hold.
    for (const auto& c : cases) {
        const Result<std::string> decoded = decode_base64(c.text);
        // ASSERT ends the case when success differs from the expectation, so the next line never
        // compares bytes with a message.
        ASSERT_EQ(decoded.ok(), c.ok) << c.text;
        EXPECT_EQ(decoded.ok() ? *decoded : decoded.error(), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace veko
