/*
 * Turns a file's bytes into a GltfDocument: bytes starting with the GLB magic are split into their
 * JSON chunk and optional BIN chunk, and anything else is taken as JSON text. Both paths end in
 * parse_json_text, which parses and then runs validate_gltf before a document exists, so every
 * GltfDocument returned here holds a checked root. The gltf_* readers give nothing or nullptr when
 * a member is absent or of the wrong kind, leaving the caller to decide what that means.
 */
#include "model/gltf_document.hpp"
#include "model/gltf_validation.hpp"

#include <optional>

#include "support/byte_source.hpp"
#include "support/regular_file.hpp"
#include "support/json_value_reader.hpp"

namespace veko {
namespace {

constexpr uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr uint32_t kChunkJson = 0x4E4F534A;  // "JSON"
constexpr uint32_t kChunkBin = 0x004E4942;   // "BIN\0"

// Little-endian: the bytes 02 00 00 00 at `at` give 2. The caller must leave at least four bytes
// from `at`.
uint32_t read_u32(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

Result<GltfDocument> parse_json_text(std::string_view text) {
    Result<json::Value> root = json::read_document(ByteSource::from_memory(text));
    if (!root) return root.failure();
    // Validation comes before the document is built, so a failed check returns only the text of
    // its problems.
    if (Status valid = validate_gltf(*root); !valid) return valid.failure();
    GltfDocument document;
    document.root = std::move(*root);
    return document;
}

struct ChunkHeader {
    uint32_t length = 0;
    uint32_t type = 0;
};

// A chunk's length and type, removed from the front of `rest`; nothing when fewer than 8 bytes are left.
std::optional<ChunkHeader> take_chunk_header(std::string_view& rest) {
    if (rest.size() < 8) return std::nullopt;
    const ChunkHeader header{read_u32(rest, 0), read_u32(rest, 4)};
    rest.remove_prefix(8);
    return header;
}

// The GLB container: a 12-byte header, the JSON chunk, then at most one BIN chunk.
Result<GltfDocument> parse_glb(std::string_view bytes) {
    const std::string_view truncated = "could not completely read the object";
    if (bytes.size() < 12) return fail(std::string(truncated));
    if (read_u32(bytes, 0) != kGlbMagic) return fail("not glTF magic");
    if (read_u32(bytes, 4) != 2) return fail("unsupported version");
    const uint32_t length = read_u32(bytes, 8);
    // The header's total length must lie within the bytes. Bytes past it are ignored, and `rest`
    // covers only the chunks.
    if (length < 12 || length > bytes.size()) return fail(std::string(truncated));
    std::string_view rest = bytes.substr(12, length - 12);

    const std::optional<ChunkHeader> json_header = take_chunk_header(rest);
    if (!json_header) return fail(std::string(truncated));
    const auto [json_length, json_type] = *json_header;
    // The first chunk must be JSON; a BIN chunk in first place gets its own message.
    if (json_type == kChunkBin) return fail("was not expecting BIN\\0 chunk");
    if (json_type != kChunkJson) return fail("unknown chunk type");
    if (json_length > rest.size()) return fail("JSON chunk length exceeds that of slice");
    const std::string_view json_text = rest.substr(0, json_length);
    rest.remove_prefix(json_length);

    std::optional<std::string> bin;
    // Only one chunk after the JSON chunk is read. Anything after the BIN chunk's declared length
    // is ignored.
    if (!rest.empty()) {
        const std::optional<ChunkHeader> bin_header = take_chunk_header(rest);
        if (!bin_header) return fail(std::string(truncated));
        const auto [bin_length, bin_type] = *bin_header;
        if (bin_type == kChunkJson) return fail("was not expecting JSON chunk");
        if (bin_type != kChunkBin) return fail("unknown chunk type");
        if (bin_length > rest.size()) return fail("BIN\\0 chunk length exceeds that of slice");
        bin = std::string(rest.substr(0, bin_length));
    }

    Result<GltfDocument> document = parse_json_text(json_text);
    if (!document) return document;
    document->bin = std::move(bin);
    return document;
}

}  // namespace

Result<GltfDocument> parse_gltf_document(std::string_view bytes) {
    // Input shorter than four bytes cannot carry the magic, so it goes to the JSON parser.
    if (bytes.size() >= 4 && read_u32(bytes, 0) == kGlbMagic) return parse_glb(bytes);
    return parse_json_text(bytes);
}

Result<GltfDocument> open_gltf_document(const std::string& path, uint64_t limit) {
    Result<std::string> bytes = read_regular_file(path, limit);
    if (!bytes) return bytes.failure();
    return parse_gltf_document(*bytes);
}

const json::Array* gltf_array(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    return value != nullptr && value->is_array() ? &value->as_array() : nullptr;
}

std::optional<uint64_t> gltf_unsigned(const json::Value* value) {
    if (value == nullptr) return std::nullopt;
    // Only values that the JSON reader holds as unsigned 64-bit integers count; every other kind
    // gives nothing.
    if (value->is_u64()) return value->as_u64();
    return std::nullopt;
}

std::optional<float> gltf_float(const json::Value* value) {
    if (value == nullptr) return std::nullopt;
    // Integers wider than a float's 24-bit mantissa round to the nearest float.
    if (value->is_u64()) return static_cast<float>(value->as_u64());
    if (value->is_i64()) return static_cast<float>(value->as_i64());
    if (value->is_f64()) return static_cast<float>(value->as_f64());
    return std::nullopt;
}

const std::string* gltf_string(const json::Value* value) {
    return value != nullptr && value->is_string() ? &value->as_string() : nullptr;
}

// Unknown names give 0, which check_accessor reports as an invalid type.
uint64_t gltf_type_components(std::string_view type) {
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4" || type == "MAT2") return 4;
    if (type == "MAT3") return 9;
    if (type == "MAT4") return 16;
    return 0;
}

}  // namespace veko
