#pragma once
// Opening a glTF 2.0 document: a JSON file or a GLB container (JSON chunk plus optional BIN chunk), read
// whole and checked so that every index the importer follows points at an existing entry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json_value.hpp"
#include "support/result.hpp"

namespace veko {

struct GltfDocument {
    json::Value root;              // the validated JSON object
    std::optional<std::string> bin;  // the GLB container's BIN chunk, when it has one
};

// The file's bytes (no more than `limit`) as a document; failures carry the reader's text (system error, not
// a regular file, JSON text, validation, GLB container faults).
Result<GltfDocument> open_gltf_document(const std::string& path, uint64_t limit = UINT64_MAX);

// The same from bytes already in memory.
Result<GltfDocument> parse_gltf_document(std::string_view bytes);

// Reading members of a document value.
const json::Array* gltf_array(const json::Value& object, std::string_view key);  // nullptr when absent
std::optional<uint64_t> gltf_unsigned(const json::Value* value);                  // a non-negative integer
std::optional<float> gltf_float(const json::Value* value);                        // any number, as 32 bits
const std::string* gltf_string(const json::Value* value);

// The components of an element of an accessor type ("SCALAR" 1, "VEC2" … "VEC4", "MAT2" 4, "MAT3" 9,
// "MAT4" 16); 0 for a name glTF does not define.
uint64_t gltf_type_components(std::string_view type);

}  // namespace veko
