/*
 * Reads glTF accessors into vectors of positions, indices and texture coordinates, from a parsed
 * document and its loaded buffers. dense_elements checks an accessor's type and component type. It
 * then copies the elements tightly out of their buffer view through view_bytes and gather,
 * following byteStride, or starts from zeros when there is no view. After that, apply_sparse
 * overwrites the listed elements. Any missing or out-of-range reference makes the whole read
 * return nullopt. gltf_zero_filled_bytes totals the zero bytes that view-less sparse accessors
 * will allocate, so the caller can check that size beforehand.
 */
#include "model/gltf_accessors.hpp"

#include <cstring>

#include "support/uint128.hpp"

namespace veko {
namespace {

using Wide = uint128;

// The glTF componentType codes this reader accepts.
constexpr uint64_t kFloat = 5126;
constexpr uint64_t kUnsignedByte = 5121;
constexpr uint64_t kUnsignedShort = 5123;
constexpr uint64_t kUnsignedInt = 5125;

// Returns 1 for the two byte codes (5120, 5121) and 2 for the two short codes (5122, 5123). Every
// other code, unknown ones included, counts as 4 bytes.
size_t component_size(uint64_t type) {
    switch (type) {
        case 5120: case 5121: return 1;
        case 5122: case 5123: return 2;
        default: return 4;
    }
}

// A byte range of one buffer that lies wholly inside it.
struct ViewBytes {
    const char* data = nullptr;
    uint64_t size = 0;
    uint64_t stride = 0;  // 0 when the view declares none
};

// A missing byteOffset or byteLength counts as 0. The range test is done in 128 bits so that an
// offset near 2^64 cannot wrap past it, and a bad buffer index gives nullopt.
std::optional<ViewBytes> view_bytes(const GltfBufferData& data, uint64_t index) {
    const json::Array* views = gltf_array(data.document.root, "bufferViews");
    if (views == nullptr || index >= views->size()) return std::nullopt;
    const json::Value& view = (*views)[index];
    const std::optional<uint64_t> buffer = gltf_unsigned(view.find("buffer"));
    if (!buffer || *buffer >= data.buffers.size()) return std::nullopt;
    const std::string& bytes = data.buffers[*buffer];
    const uint64_t offset = gltf_unsigned(view.find("byteOffset")).value_or(0);
    const uint64_t length = gltf_unsigned(view.find("byteLength")).value_or(0);
    if (Wide{offset} + length > bytes.size()) return std::nullopt;
    return ViewBytes{bytes.data() + offset, length, gltf_unsigned(view.find("byteStride")).value_or(0)};
}

// `count` elements of `element` bytes each, `stride` apart from `offset` within the view, copied tightly.
std::optional<std::string> gather(const ViewBytes& view, uint64_t offset, uint64_t count, uint64_t element,
                                  uint64_t stride) {
    // The early return for zero elements keeps count - 1 from wrapping below.
    if (count == 0) return std::string();
    // The last element starts at offset + (count - 1) * stride and must end within the view.
    // Example: offset 4, count 3, stride 12 and element 12 need 4 + 24 + 12 = 40 bytes.
    if (Wide{offset} + Wide{count - 1} * stride + element > view.size) return std::nullopt;
    std::string dense(static_cast<size_t>(count * element), '\0');
    for (uint64_t i = 0; i < count; ++i) {
        std::memcpy(dense.data() + i * element, view.data + offset + i * stride, static_cast<size_t>(element));
    }
    return dense;
}

// Reads a 1-, 2- or 4-byte unsigned value in the host's byte order; any size other than 1 or 2
// reads 4 bytes.
uint32_t unsigned_at(const char* at, size_t size) {
    if (size == 1) return static_cast<uint8_t>(*at);
    if (size == 2) {
        uint16_t value;
        std::memcpy(&value, at, 2);
        return value;
    }
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// Sparse entries written over the dense elements.
bool apply_sparse(const GltfBufferData& data, const json::Value& sparse, uint64_t count, uint64_t element,
                  std::string& dense) {
    // A missing count means zero entries. The read then writes nothing, but it still succeeds only
    // if both views resolve.
    const uint64_t entries = gltf_unsigned(sparse.find("count")).value_or(0);
    const json::Value* indices = sparse.find("indices");
    const json::Value* values = sparse.find("values");
    if (indices == nullptr || values == nullptr) return false;
    // A missing bufferView becomes UINT64_MAX, which view_bytes rejects as out of range.
    const std::optional<ViewBytes> index_view = view_bytes(data, gltf_unsigned(indices->find("bufferView")).value_or(UINT64_MAX));
    const std::optional<ViewBytes> value_view = view_bytes(data, gltf_unsigned(values->find("bufferView")).value_or(UINT64_MAX));
    if (!index_view || !value_view) return false;
    // Sparse indices and values are packed, so each stride equals its element size.
    const uint64_t index_size = component_size(gltf_unsigned(indices->find("componentType")).value_or(0));
    const std::optional<std::string> index_bytes = gather(
        *index_view, gltf_unsigned(indices->find("byteOffset")).value_or(0), entries, index_size, index_size);
    const std::optional<std::string> value_bytes =
        gather(*value_view, gltf_unsigned(values->find("byteOffset")).value_or(0), entries, element, element);
    if (!index_bytes || !value_bytes) return false;
    for (uint64_t i = 0; i < entries; ++i) {
        const uint32_t target = unsigned_at(index_bytes->data() + i * index_size, static_cast<size_t>(index_size));
        // An index at or past the accessor's count fails the whole read rather than being skipped.
        if (target >= count) return false;
        std::memcpy(dense.data() + uint64_t{target} * element, value_bytes->data() + i * element,
                    static_cast<size_t>(element));
    }
    return true;
}

// The accessor's elements copied tightly, when its type is `type` with one of the allowed component types.
struct DenseElements {
    std::string bytes;
    uint64_t count = 0;
    uint64_t component_type = 0;
};

std::optional<DenseElements> dense_elements(const GltfBufferData& data, uint64_t index, const char* type,
                                            uint64_t components, std::initializer_list<uint64_t> allowed) {
    const json::Array* accessors = gltf_array(data.document.root, "accessors");
    if (accessors == nullptr || index >= accessors->size()) return std::nullopt;
    const json::Value& accessor = (*accessors)[index];
    const std::string* declared = gltf_string(accessor.find("type"));
    if (declared == nullptr || *declared != type) return std::nullopt;
    const uint64_t component_type = gltf_unsigned(accessor.find("componentType")).value_or(0);
    bool known = false;
    // allowed lists the component types accepted for this reader. For example, positions take only
    // float.
    for (uint64_t candidate : allowed) known = known || candidate == component_type;
    if (!known) return std::nullopt;

    // Example: a VEC2 of unsigned shorts gives an element of 2 * 2 = 4 bytes.
    const uint64_t element = component_size(component_type) * components;
    const uint64_t count = gltf_unsigned(accessor.find("count")).value_or(0);
    const json::Value* sparse = accessor.find("sparse");
    std::optional<std::string> bytes;
    if (const std::optional<uint64_t> view_index = gltf_unsigned(accessor.find("bufferView"))) {
        const std::optional<ViewBytes> view = view_bytes(data, *view_index);
        if (!view) return std::nullopt;
        // Without a byteStride, elements are packed tightly.
        const uint64_t stride = view->stride != 0 ? view->stride : element;
        bytes = gather(*view, gltf_unsigned(accessor.find("byteOffset")).value_or(0), count, element, stride);
        if (!bytes) return std::nullopt;
    } else {
        // Without a view every element is zero until the sparse entries say otherwise; with neither there
        // is nothing to read. The size passed the memory check with the buffers (gltf_zero_filled_bytes).
        if (sparse == nullptr || count > SIZE_MAX / element) return std::nullopt;
        bytes = std::string(static_cast<size_t>(count * element), '\0');
    }
    // Sparse entries are applied over either the gathered view data or the zeros.
    if (sparse != nullptr) {
        if (!apply_sparse(data, *sparse, count, element, *bytes)) return std::nullopt;
    }
    return DenseElements{std::move(*bytes), count, component_type};
}

float float_at(const char* at) {
    float value;
    std::memcpy(&value, at, 4);
    return value;
}

}  // namespace

// Sums count times element size over the accessors that have sparse data but no bufferView, which
// dense_elements fills with zeros. Returns 0 when there is no accessors array, and nullopt once
// the total passes 64 bits.
std::optional<uint64_t> gltf_zero_filled_bytes(const GltfDocument& document) {
    const json::Array* accessors = gltf_array(document.root, "accessors");
    if (accessors == nullptr) return 0;
    Wide sum = 0;
    for (const json::Value& accessor : *accessors) {
        if (accessor.find("bufferView") != nullptr || accessor.find("sparse") == nullptr) continue;
        const std::string* type = gltf_string(accessor.find("type"));
        const uint64_t element = component_size(gltf_unsigned(accessor.find("componentType")).value_or(0)) *
                                 gltf_type_components(type == nullptr ? "" : *type);
        sum += Wide{gltf_unsigned(accessor.find("count")).value_or(0)} * element;
        // Stops at the first accessor that carries the total past UINT64_MAX.
        if (sum > UINT64_MAX) return std::nullopt;
    }
    return static_cast<uint64_t>(sum);
}

std::optional<std::vector<Vec3>> read_gltf_vec3(const GltfBufferData& data, uint64_t accessor) {
    // Only float VEC3 is accepted, so each element is 12 bytes.
    const std::optional<DenseElements> dense = dense_elements(data, accessor, "VEC3", 3, {kFloat});
    if (!dense) return std::nullopt;
    std::vector<Vec3> out(static_cast<size_t>(dense->count));
    for (size_t i = 0; i < out.size(); ++i) {
        // The floats are copied out with memcpy, because the string's bytes carry no float
        // alignment.
        const char* at = dense->bytes.data() + i * 12;
        out[i] = {float_at(at), float_at(at + 4), float_at(at + 8)};
    }
    return out;
}

std::optional<std::vector<uint32_t>> read_gltf_indices(const GltfBufferData& data, uint64_t accessor) {
    const std::optional<DenseElements> dense =
        dense_elements(data, accessor, "SCALAR", 1, {kUnsignedByte, kUnsignedShort, kUnsignedInt});
    if (!dense) return std::nullopt;
    // The component size, 1, 2 or 4 bytes, is the step through the packed indices.
    const size_t size = component_size(dense->component_type);
    std::vector<uint32_t> out(static_cast<size_t>(dense->count));
    for (size_t i = 0; i < out.size(); ++i) out[i] = unsigned_at(dense->bytes.data() + i * size, size);
    return out;
}

std::optional<std::vector<Vec2>> read_gltf_texcoords(const GltfBufferData& data, uint64_t accessor) {
    const std::optional<DenseElements> dense =
        dense_elements(data, accessor, "VEC2", 2, {kFloat, kUnsignedByte, kUnsignedShort});
    if (!dense) return std::nullopt;
    const size_t size = component_size(dense->component_type);
    std::vector<Vec2> out(static_cast<size_t>(dense->count));
    for (size_t i = 0; i < out.size(); ++i) {
        const char* at = dense->bytes.data() + i * 2 * size;
        if (dense->component_type == kFloat) {
            out[i] = {float_at(at), float_at(at + 4)};
        } else {
            // Normalised integers map 0..255 or 0..65535 onto 0..1. Example: the unsigned short
            // 32768 becomes about 0.50001.
            const float scale = size == 1 ? 1.0f / 255.0f : 1.0f / 65535.0f;
            out[i] = {static_cast<float>(unsigned_at(at, size)) * scale,
                      static_cast<float>(unsigned_at(at + size, size)) * scale};
        }
    }
    return out;
}

}  // namespace veko
