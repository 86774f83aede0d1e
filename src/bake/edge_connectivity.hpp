#pragma once
// Labels every triangle of a model with its edge-connected component.

#include <cstdint>
#include <span>

#include "bake/triangle_components.hpp"
#include "model/model.hpp"

namespace veko {

// Two triangles are joined when they share an edge whose end points are bitwise equal (after −0.0 becomes
// +0.0) and they have the same object and the same material. Each entry is the smallest triangle index of
// its component.
TriangleComponents build_edge_connectivity(std::span<const Triangle> triangles);

namespace detail {
// The same with every edge hash ANDed with `hash_mask`, so that tests can make hashes collide (mask 0).
TriangleComponents build_edge_connectivity_hashed(std::span<const Triangle> triangles, uint64_t hash_mask);
}  // namespace detail

}  // namespace veko
