#pragma once
// Scene lists for the ray-query context and the in-place operations on one-float-per-pixel value maps.

#include <cstdint>
#include <span>
#include <vector>

#include "bake/margin_index.hpp"
#include "model/model.hpp"

namespace veko {

// Indices of the triangles whose object is one of `objects`, in model order.
std::vector<size_t> select_object_triangles(const Model& model, std::span<const uint64_t> objects);
// Three corner positions per selected triangle, in corner order.
std::vector<Vec3> collect_triangle_positions(const Model& model, std::span<const size_t> triangles);
// The low 32 bits of each selected triangle's object.
std::vector<uint32_t> collect_triangle_objects(const Model& model, std::span<const size_t> triangles);

// Every margin pixel takes the value of the covered pixel it copies (ascending pixel order).
void fill_margin_values(std::span<float> values, const NearestCoveredIndex& nearest);
// A copy of `values` where every pixel whose mask byte is not 255 holds `fill`.
std::vector<float> mask_shared_values(std::span<const float> values, std::span<const uint8_t> mask, float fill);
// In place: every pixel whose mask byte is not 255 becomes 1.0.
void mask_shared_ao(std::span<float> values, std::span<const uint8_t> mask);

// clamp01(v)^contrast pushed through the two adjustments; strength and contrast of 1 leave values alone.
void adjust_ao_values(std::span<float> values, float strength, float contrast);
void adjust_thickness_values(std::span<float> values, float strength, float contrast);

}  // namespace veko
