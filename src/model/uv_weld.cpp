/*
 * Welds a material's triangles into an indexed mesh and flags the triangles of that mesh whose
 * area is close to zero. weld_material_triangles walks the given triangles in order and looks up
 * each corner's key in a hash map. A new key appends the corner to the positions, and every corner
 * appends its index. flag_degenerate_triangles reads the mesh that welding produced, so it runs
 * after welding.
 */
#include "model/uv_weld.hpp"

#include <bit>
#include <unordered_map>

#include "model/vector_math.hpp"

namespace veko {

namespace {

// Comparing bit patterns rather than float values also lets a NaN coordinate equal itself, so such
// corners weld like any other.
struct WeldKey {
    uint64_t object;
    uint32_t x, y, z;
    friend bool operator==(const WeldKey&, const WeldKey&) = default;
};

struct WeldKeyHash {
    size_t operator()(const WeldKey& key) const {
        // x and y are packed into one 64-bit word. Each part is multiplied and xored in, and the
        // final shift folds high bits into the low bits that pick a bucket.
        uint64_t h = key.object * 0x9E3779B97F4A7C15ull;
        h ^= (uint64_t{key.x} | uint64_t{key.y} << 32) * 0xC2B2AE3D27D4EB4Full;
        h ^= uint64_t{key.z} * 0x165667B19E3779F9ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

}  // namespace

WeldedMesh weld_material_triangles(const Model& model, const std::vector<size_t>& tris) {
    WeldedMesh mesh;
    mesh.indices.reserve(3 * tris.size());
    std::unordered_map<WeldKey, uint32_t, WeldKeyHash> numbers;
    // Only a capacity hint for the number of distinct corners; the map grows past it when needed.
    numbers.reserve(2 * tris.size());
    for (size_t t : tris) {
        const Triangle& triangle = model.triangles[t];
        for (const Vec3& p : triangle.positions) {
            const WeldKey key{triangle.object, std::bit_cast<uint32_t>(p[0]), std::bit_cast<uint32_t>(p[1]),
                              std::bit_cast<uint32_t>(p[2])};
            // A new key takes the current position count, so indices run 0, 1, 2… in first-seen
            // order, and a repeated key keeps its first index. Example: two triangles sharing edge
            // b-c give 0,1,2 then 1,2,3, with four positions.
            auto [it, added] = numbers.try_emplace(key, static_cast<uint32_t>(mesh.positions.size()));
            if (added) mesh.positions.push_back(p);
            mesh.indices.push_back(it->second);
        }
    }
    return mesh;
}

std::vector<bool> flag_degenerate_triangles(const WeldedMesh& mesh) {
    const size_t count = mesh.indices.size() / 3;
    std::vector<bool> flags(count);
    for (size_t k = 0; k < count; ++k) {
        const Vec3& p0 = mesh.positions[mesh.indices[3 * k]];
        const Vec3& p1 = mesh.positions[mesh.indices[3 * k + 1]];
        const Vec3& p2 = mesh.positions[mesh.indices[3 * k + 2]];
        const Vec3 c = cross(subtract(p1, p0), subtract(p2, p0));
        // The squared cross length is four times the squared area, so the threshold flags areas up
        // to 5e-13. A NaN makes the comparison false, so that triangle is not flagged.
        flags[k] = c[0] * c[0] + c[1] * c[1] + c[2] * c[2] <= 1e-24f;
    }
    return flags;
}

}  // namespace veko
