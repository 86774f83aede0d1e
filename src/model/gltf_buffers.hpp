#pragma once
// The bytes of a glTF document's buffers: the GLB BIN chunk, base64 data URIs or files beside the model.

#include <optional>
#include <string>
#include <vector>

#include "model/gltf_document.hpp"
#include "support/result.hpp"

namespace veko {

// One entry per buffer, each at least its declared byteLength long. Only buffer 0 may take the GLB BIN chunk. `base_dir` is the model file's folder
// (empty: the current directory). External URIs are relative file paths that stay inside that folder.
Result<std::vector<std::string>> load_gltf_buffers(const GltfDocument& document, const std::string& base_dir);

// The declared byteLength of all buffers summed, or nothing when the sum overflows 64 bits.
std::optional<uint64_t> gltf_declared_buffer_bytes(const GltfDocument& document);

}  // namespace veko
