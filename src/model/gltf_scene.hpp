#pragma once
// The scene walk of a glTF import: materials, node transforms and mesh primitives turned into raw
// triangles in world space.

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

#include "model/gltf_accessors.hpp"
#include "model/gltf_transform.hpp"
#include "model/model.hpp"
#include "support/result.hpp"

namespace veko {

// One Named per glTF material (name, or "材质" when it has none), id = its index; no default material.
std::vector<Named> collect_gltf_materials(const GltfDocument& document);

// Where the walk appends: the model's objects and the raw triangles.
struct GltfWalkOutput {
    Model& model;
    std::vector<Triangle>& raw;
};

// Visits a node and then its children, depth first; `visited` holds every node seen in the whole walk.
Status walk_gltf_node(uint64_t node, const Mat4& parent_world, uint64_t default_material, uint32_t depth,
                      std::unordered_set<uint64_t>& visited, GltfWalkOutput out, const GltfBufferData& data);

std::vector<Vec3> transform_gltf_positions(const std::vector<Vec3>& positions, const Mat4& world);
std::vector<Vec3> transform_gltf_normals(const std::vector<Vec3>& normals, const Mat3& normal_matrix);

// (set number, pairs with v flipped to 1 − v) of every readable TEXCOORD_n, in ascending n.
std::vector<std::pair<uint32_t, std::vector<Vec2>>> collect_gltf_texcoord_sets(const json::Value& primitive,
                                                                              const GltfBufferData& data);

}  // namespace veko
