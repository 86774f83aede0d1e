#pragma once
// Typed reads of glTF accessors. An accessor without a buffer view reads as zeros under its sparse entries.
// An accessor that cannot be read (neither a buffer view nor sparse entries, a type the read does not take,
// elements or sparse entries outside their buffer view or buffer) gives nothing rather than a failure: the
// importer decides what a missing attribute means.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/gltf_document.hpp"
#include "model/model.hpp"

namespace veko {

// The document with its loaded buffers (one byte string per buffer).
struct GltfBufferData {
    const GltfDocument& document;
    const std::vector<std::string>& buffers;
};

// The bytes that the accessors without a buffer view (zeros with sparse entries over them) take when read,
// summed; nothing when the sum overflows 64 bits. They count towards the memory check like the buffers.
std::optional<uint64_t> gltf_zero_filled_bytes(const GltfDocument& document);

// A VEC3 accessor of 32-bit floats (positions, normals).
std::optional<std::vector<Vec3>> read_gltf_vec3(const GltfBufferData& data, uint64_t accessor);

// A SCALAR accessor of 8-, 16- or 32-bit unsigned integers, widened.
std::optional<std::vector<uint32_t>> read_gltf_indices(const GltfBufferData& data, uint64_t accessor);

// A VEC2 accessor of 32-bit floats, or of unsigned bytes or shorts read as normalised
// (value × (1/255), value × (1/65535)); v is left as stored.
std::optional<std::vector<Vec2>> read_gltf_texcoords(const GltfBufferData& data, uint64_t accessor);

}  // namespace veko
