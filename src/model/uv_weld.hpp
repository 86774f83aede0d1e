#pragma once
// A material's triangles as an indexed mesh for unwrapping: corners welded per object by the exact bit
// patterns of their coordinates (so 0.0 and -0.0 stay apart, and so do equal points of different objects).

#include <cstdint>
#include <vector>

#include "model/model.hpp"

namespace veko {

struct WeldedMesh {
    std::vector<Vec3> positions;
    std::vector<uint32_t> indices;  // three per triangle, in the order of the triangles given
};

WeldedMesh weld_material_triangles(const Model& model, const std::vector<size_t>& triangles);

// One flag per triangle of the mesh: its squared cross product is at most 1e-24.
std::vector<bool> flag_degenerate_triangles(const WeldedMesh& mesh);

}  // namespace veko
