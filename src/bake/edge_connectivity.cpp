#include "bake/edge_connectivity.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <unordered_map>

#include "model/corner_positions.hpp"

namespace veko {
namespace {

using PointBits = std::array<uint32_t, 3>;

// The object, the material and the edge's end points in a fixed order, so either walk gives the same key.
struct EdgeKey {
    uint64_t object = 0;
    uint64_t material = 0;
    PointBits first{};
    PointBits second{};
    friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
};

struct EdgeKeyHash {
    size_t operator()(const EdgeKey& key) const {
        uint64_t h = 0x9E3779B97F4A7C15ull ^ key.object;
        const auto mix = [&h](uint64_t v) {
            h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
            h *= 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        };
        mix(key.material);
        for (uint32_t v : key.first) mix(v);
        for (uint32_t v : key.second) mix(v);
        return static_cast<size_t>(h);
    }
};

PointBits corner_bits(const std::array<float, 9>& corners, size_t corner) {
    return {std::bit_cast<uint32_t>(corners[corner * 3]), std::bit_cast<uint32_t>(corners[corner * 3 + 1]),
            std::bit_cast<uint32_t>(corners[corner * 3 + 2])};
}

// Root of `x`, halving the path on the way.
uint64_t find_root(TriangleComponents& parent, uint64_t x) {
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

// Joins the sets of a and b; the smaller root becomes the root of both.
void unite(TriangleComponents& parent, uint64_t a, uint64_t b) {
    const uint64_t ra = find_root(parent, a);
    const uint64_t rb = find_root(parent, b);
    if (ra < rb) parent[rb] = ra;
    if (rb < ra) parent[ra] = rb;
}

}  // namespace

TriangleComponents build_edge_connectivity(std::span<const Triangle> triangles) {
    TriangleComponents parent(triangles.size());
    for (uint64_t t = 0; t < parent.size(); ++t) parent[t] = t;

    std::unordered_map<EdgeKey, uint64_t, EdgeKeyHash> last_owner;
    last_owner.reserve(triangles.size() * 3 / 2 + 1);
    constexpr std::array<std::array<size_t, 2>, 3> kEdges{{{0, 1}, {1, 2}, {0, 2}}};
    for (uint64_t t = 0; t < triangles.size(); ++t) {
        const Triangle& triangle = triangles[t];
        const std::array<float, 9> corners = canonical_corner_positions(triangle);
        for (const auto& [a, b] : kEdges) {
            PointBits first = corner_bits(corners, a);
            PointBits second = corner_bits(corners, b);
            if (second < first) std::swap(first, second);
            const auto [entry, inserted] =
                last_owner.try_emplace(EdgeKey{triangle.object, triangle.material, first, second}, t);
            if (inserted) continue;
            unite(parent, entry->second, t);
            entry->second = t;
        }
    }
    for (uint64_t t = 0; t < parent.size(); ++t) parent[t] = find_root(parent, t);
    return parent;
}

}  // namespace veko
