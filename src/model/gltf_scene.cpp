/*
 * Turns one glTF scene into world-space triangles by a depth-first walk from walk_gltf_node. Each
 * node's world matrix is its parent's times its own local matrix. A node with a mesh becomes one
 * model object, and import_primitive reads each of its primitives through the accessor readers
 * into Triangle entries appended to the output. The walk relies on validation for every index it
 * follows. It fails the whole import on skins, morph targets, non-triangle modes, singular
 * transforms, repeated nodes, excessive depth, a missing POSITION or out-of-range indices.
 */
#include "model/gltf_scene.hpp"

#include <cmath>
#include <string>

#include "support/normalize_or_zero.hpp"

namespace veko {
namespace {

// Depth starts at 0 for a scene root and fails above 256, so a chain may hold 257 nodes.
constexpr uint32_t kMaxDepth = 256;
// This is glTF's triangle-list mode, also taken when a primitive has no mode.
constexpr uint64_t kTriangles = 4;

const json::Value& list_entry(const GltfDocument& document, std::string_view list, uint64_t index) {
    // Assumes the list exists and holds `index`, as validation has checked for every index
    // followed here.
    return (*gltf_array(document.root, list))[static_cast<size_t>(index)];
}

template <size_t N>
std::array<float, N> numbers_or(const json::Value& owner, std::string_view key, std::array<float, N> fallback) {
    const json::Array* values = gltf_array(owner, key);
    // An absent list, or one of another length, keeps the fallback; a non-number entry reads as 0.
    if (values == nullptr || values->size() != N) return fallback;
    for (size_t i = 0; i < N; ++i) fallback[i] = gltf_float(&(*values)[i]).value_or(0.0f);
    return fallback;
}

Mat4 local_matrix(const json::Value& node) {
    // A matrix member wins over translation, rotation and scale, which are then ignored.
    if (gltf_array(node, "matrix") != nullptr) return numbers_or<16>(node, "matrix", identity_matrix());
    return trs_matrix(numbers_or<3>(node, "translation", {0, 0, 0}), numbers_or<4>(node, "rotation", {0, 0, 0, 1}),
                      numbers_or<3>(node, "scale", {1, 1, 1}));
}

std::string object_name(const json::Value& node, const json::Value& mesh) {
    if (const std::string* name = gltf_string(node.find("name"))) return *name;
    if (const std::string* name = gltf_string(mesh.find("name"))) return *name;
    return "对象";
}

// The number n of a "TEXCOORD_n" attribute name.
std::optional<uint32_t> texcoord_set(const std::string& name) {
    constexpr std::string_view prefix = "TEXCOORD_";
    // Needs at least one character after the prefix: "TEXCOORD_" alone and "TEXCOORD_1a" give
    // nothing, while "TEXCOORD_01" gives 1.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    uint64_t n = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(name[i] - '0');
        // Checked per digit, so n is at most UINT32_MAX before the next n × 10 + 9 and never wraps
        // in 64 bits.
        if (n > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(n);
}

struct NodeMesh {
    uint64_t object = 0;
    bool mirrored = false;  // world determinant below 0: corners stored as (a, c, b)
    // Refers to the walk's world matrix, which outlives every primitive of the node.
    const Mat4& world;
    uint64_t default_material = 0;
    // Shared by all primitives of the node, so face numbers continue from one primitive to the
    // next.
    uint64_t next_face = 0;  // running triangle number within the node
};

Status import_primitive(const json::Value& primitive, NodeMesh& node, GltfWalkOutput out,
                        const GltfBufferData& data) {
    const std::string object = std::to_string(node.object);
    if (const json::Array* targets = gltf_array(primitive, "targets"); targets != nullptr && !targets->empty()) {
        return fail("对象 " + object + " 含形变目标，请导出静态网格");
    }
    if (gltf_unsigned(primitive.find("mode")).value_or(kTriangles) != kTriangles) {
        return fail("对象 " + object + " 不是三角列表，请三角化后导出");
    }
    // Validation requires every primitive to have an attributes object, so the pointer is not
    // null.
    const json::Value& attributes = *primitive.find("attributes");
    const std::optional<uint64_t> position_accessor = gltf_unsigned(attributes.find("POSITION"));
    std::optional<std::vector<Vec3>> source_positions;
    if (position_accessor) source_positions = read_gltf_vec3(data, *position_accessor);
    if (!source_positions) return fail("缺失 POSITION");
    const std::vector<Vec3> positions = transform_gltf_positions(*source_positions, node.world);

    std::vector<Vec3> normals;
    // Normals are optional: absent or unreadable ones leave the list empty, and each corner then
    // gets a zero normal.
    if (const std::optional<uint64_t> accessor = gltf_unsigned(attributes.find("NORMAL"))) {
        if (std::optional<std::vector<Vec3>> read = read_gltf_vec3(data, *accessor)) {
            normals = transform_gltf_normals(*read, normal_matrix(node.world));
        }
    }

    std::optional<std::vector<uint32_t>> indices;
    if (const std::optional<uint64_t> accessor = gltf_unsigned(primitive.find("indices"))) {
        indices = read_gltf_indices(data, *accessor);
    }
    // Absent or unreadable indices give the list 0, 1, 2, …, one per position.
    if (!indices) {
        // Positions beyond 32-bit indices cannot be addressed by any triangle the model can hold.
        if (positions.size() > UINT32_MAX) return fail("glTF 索引越界");
        indices.emplace(positions.size());
        for (size_t i = 0; i < positions.size(); ++i) (*indices)[i] = static_cast<uint32_t>(i);
    }
    if (indices->size() % 3 != 0) return fail("三角索引数量不是 3 的倍数");

    const auto uv_sets = collect_gltf_texcoord_sets(primitive, data);
    const uint64_t material = gltf_unsigned(primitive.find("material")).value_or(node.default_material);

    out.raw.reserve(out.raw.size() + indices->size() / 3);
    for (size_t t = 0; t + 2 < indices->size(); t += 3) {
        const uint32_t a = (*indices)[t];
        const uint32_t b = (*indices)[t + 1];
        const uint32_t c = (*indices)[t + 2];
        // A mirroring world matrix turns faces inside out; swapping b and c restores the winding,
        // so (0, 1, 2) becomes (0, 2, 1).
        const std::array<uint32_t, 3> corners = node.mirrored ? std::array{a, c, b} : std::array{a, b, c};
        Triangle triangle;
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t index = corners[k];
            if (index >= positions.size()) return fail("glTF 索引越界");
            triangle.positions[k] = positions[index];
            triangle.normals[k] = index < normals.size() ? normals[index] : Vec3{0, 0, 0};
        }
        for (const auto& [set, pairs] : uv_sets) {
            UvTriple uv{};
            for (size_t k = 0; k < 3; ++k) {
                // Every UV set must reach each corner, or the primitive fails rather than leaving
                // a corner without UV.
                if (corners[k] >= pairs.size()) return fail("UV 索引越界");
                uv[k] = pairs[corners[k]];
            }
            triangle.uvs.set(set, uv);
        }
        triangle.object = node.object;
        triangle.material = material;
        triangle.sourceFace = node.next_face++;
        out.raw.push_back(std::move(triangle));
    }
    return {};
}

}  // namespace

std::vector<Named> collect_gltf_materials(const GltfDocument& document) {
    std::vector<Named> materials;
    if (const json::Array* list = gltf_array(document.root, "materials")) {
        for (size_t i = 0; i < list->size(); ++i) {
            const std::string* name = gltf_string((*list)[i].find("name"));
            materials.push_back(Named{i, name != nullptr ? *name : std::string("材质")});
        }
    }
    return materials;
}

std::vector<Vec3> transform_gltf_positions(const std::vector<Vec3>& positions, const Mat4& world) {
    std::vector<Vec3> out;
    out.reserve(positions.size());
    for (const Vec3& p : positions) out.push_back(transform_point(world, p));
    return out;
}

std::vector<Vec3> transform_gltf_normals(const std::vector<Vec3>& normals, const Mat3& matrix) {
    std::vector<Vec3> out;
    out.reserve(normals.size());
    // The normal matrix does not keep lengths, so each result goes through normalize_or_zero.
    for (const Vec3& n : normals) out.push_back(normalize_or_zero(transform_direction(matrix, n)));
    return out;
}

std::vector<std::pair<uint32_t, std::vector<Vec2>>> collect_gltf_texcoord_sets(const json::Value& primitive,
                                                                              const GltfBufferData& data) {
    std::map<uint32_t, std::vector<Vec2>> sets;
    for (const auto& [name, value] : primitive.find("attributes")->as_object()) {
        const std::optional<uint32_t> set = texcoord_set(name);
        const std::optional<uint64_t> accessor = gltf_unsigned(&value);
        // Other attributes and unreadable sets are skipped. The map orders sets by number, and a
        // later name for the same set, such as "TEXCOORD_01" after "TEXCOORD_1", replaces the
        // earlier one.
        if (!set || !accessor) continue;
        std::optional<std::vector<Vec2>> pairs = read_gltf_texcoords(data, *accessor);
        if (!pairs) continue;
        // v becomes 1 − v, so 0.25 reads as 0.75.
        for (Vec2& uv : *pairs) uv[1] = 1.0f - uv[1];
        sets[*set] = std::move(*pairs);
    }
    return {std::make_move_iterator(sets.begin()), std::make_move_iterator(sets.end())};
}

Status walk_gltf_node(uint64_t node_index, const Mat4& parent_world, uint64_t default_material, uint32_t depth,
                      std::unordered_set<uint64_t>& visited, GltfWalkOutput out, const GltfBufferData& data) {
    const std::string index_text = std::to_string(node_index);
    if (depth > kMaxDepth) return fail("节点 " + index_text + " 嵌套层级过深（>256），请简化层级后导出");
    // Any node reached a second time fails, whether through a cycle or through two parents sharing
    // it.
    if (!visited.insert(node_index).second) return fail("节点 " + index_text + " 被循环引用，请修复模型节点层级");
    const json::Value& node = list_entry(data.document, "nodes", node_index);
    if (node.find("skin") != nullptr) return fail("节点 " + index_text + " 含蒙皮，请导出静态网格");

    const Mat4 world = multiply(parent_world, local_matrix(node));
    const float d = determinant(world);
    // A non-finite or near-zero determinant fails; for example, a scale of (1, 0, 1) gives 0.
    if (!std::isfinite(d) || std::fabs(d) < 1e-15f) return fail("节点 " + index_text + " 变换不可逆");

    if (const std::optional<uint64_t> mesh_index = gltf_unsigned(node.find("mesh"))) {
        const json::Value& mesh = list_entry(data.document, "meshes", *mesh_index);
        // The object id is the count of objects so far, and d < 0 marks the node as mirrored. The
        // object is added even when its mesh has no primitives.
        NodeMesh target{out.model.objects.size(), d < 0.0f, world, default_material, 0};
        out.model.objects.push_back(Named{target.object, object_name(node, mesh)});
        if (const json::Array* primitives = gltf_array(mesh, "primitives")) {
            for (const json::Value& primitive : *primitives) {
                if (Status status = import_primitive(primitive, target, out, data); !status) return status;
            }
        }
    }

    if (const json::Array* children = gltf_array(node, "children")) {
        for (const json::Value& child : *children) {
            // Children inherit this world matrix and one more level of depth; validation made each
            // entry a node index.
            Status status = walk_gltf_node(*gltf_unsigned(&child), world, default_material, depth + 1, visited, out, data);
            if (!status) return status;
        }
    }
    return {};
}

}  // namespace veko
