#pragma once
// Edge-connected components of a model's triangles.

#include <cstdint>
#include <vector>

namespace veko {

// One entry per model triangle, in model order: the index of the smallest triangle of its component.
using TriangleComponents = std::vector<uint64_t>;

}  // namespace veko
