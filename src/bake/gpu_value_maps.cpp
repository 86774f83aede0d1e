/*
 * Builds the flat triangle lists that a ray-query context takes from a model's selected objects,
 * and edits per-pixel float maps in place or by copy. select_object_triangles gives the indices
 * that both collectors turn into corner positions and object ids in the same order. The value
 * operations index pixels and mask bytes alike, stopping at the shorter of each pair.
 */
#include "bake/gpu_value_maps.hpp"

#include <algorithm>
#include <cmath>

namespace veko {
namespace {

float clamp01(float x) { return std::min(1.0f, std::max(0.0f, x)); }

}  // namespace

std::vector<size_t> select_object_triangles(const Model& model, std::span<const uint64_t> objects) {
    std::vector<size_t> selected;
    for (size_t t = 0; t < model.triangles.size(); ++t) {
        // This is a linear search per triangle, so cost grows with triangles × objects; a repeated
        // object id never selects a triangle twice.
        if (std::find(objects.begin(), objects.end(), model.triangles[t].object) != objects.end()) {
            selected.push_back(t);
        }
    }
    return selected;
}

std::vector<Vec3> collect_triangle_positions(const Model& model, std::span<const size_t> triangles) {
    std::vector<Vec3> positions;
    positions.reserve(triangles.size() * 3);
    for (size_t t : triangles) {
        for (const Vec3& corner : model.triangles[t].positions) positions.push_back(corner);
    }
    return positions;
}

std::vector<uint32_t> collect_triangle_objects(const Model& model, std::span<const size_t> triangles) {
    std::vector<uint32_t> objects;
    objects.reserve(triangles.size());
    for (size_t t : triangles) objects.push_back(static_cast<uint32_t>(model.triangles[t].object));
    return objects;
}

void fill_margin_values(std::span<float> values, const NearestCoveredIndex& nearest) {
    const size_t n = std::min(values.size(), nearest.size());
    for (size_t p = 0; p < n; ++p) {
        const auto j = nearest[p];
        // Covered pixels (j == p), pixels without a source and out-of-range sources keep their own
        // value.
        if (j != kNoCoveredPixel && j != p && j < values.size()) values[p] = values[j];
    }
}

std::vector<float> mask_shared_values(std::span<const float> values, std::span<const uint8_t> mask, float fill) {
    std::vector<float> out(values.begin(), values.end());
    const size_t n = std::min(out.size(), mask.size());
    for (size_t p = 0; p < n; ++p) {
        if (mask[p] != 255) out[p] = fill;
    }
    return out;
}

void mask_shared_ao(std::span<float> values, std::span<const uint8_t> mask) {
    const size_t n = std::min(values.size(), mask.size());
    for (size_t p = 0; p < n; ++p) {
        if (mask[p] != 255) values[p] = 1.0f;
    }
}

void adjust_ao_values(std::span<float> values, float strength, float contrast) {
    // Returning early also skips the clamp, so values outside 0…1 pass through unchanged when both
    // settings are 1.
    if (strength == 1.0f && contrast == 1.0f) return;
    // Example: strength 0.5, contrast 2 and v 0.6 give 0.36, then 1 − 0.5 × 0.64 = 0.68.
    for (float& v : values) v = clamp01(1.0f - strength * (1.0f - std::pow(clamp01(v), contrast)));
}

void adjust_thickness_values(std::span<float> values, float strength, float contrast) {
    if (strength == 1.0f && contrast == 1.0f) return;
    // Example: strength 2, contrast 1 and v 0.7 give 1.4, which is clamped to 1.
    for (float& v : values) v = clamp01(strength * std::pow(clamp01(v), contrast));
}

}  // namespace veko
