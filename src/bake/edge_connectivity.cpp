#include "bake/edge_connectivity.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <algorithm>
#include <compare>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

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
    friend auto operator<=>(const EdgeKey&, const EdgeKey&) = default;
};

// An edge (triangle × 3 + edge number) with the hash of its key.
struct EdgeRecord {
    uint64_t hash = 0;
    uint64_t edge = 0;
};

struct EdgeKeyHash {
    uint64_t operator()(const EdgeKey& key) const {
        uint64_t h = 0x9E3779B97F4A7C15ull ^ key.object;
        const auto mix = [&h](uint64_t v) {
            h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
            h *= 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        };
        mix(key.material);
        for (uint32_t v : key.first) mix(v);
        for (uint32_t v : key.second) mix(v);
        return h;
    }
};

PointBits corner_bits(const std::array<float, 9>& corners, size_t corner) {
    return {std::bit_cast<uint32_t>(corners[corner * 3]), std::bit_cast<uint32_t>(corners[corner * 3 + 1]),
            std::bit_cast<uint32_t>(corners[corner * 3 + 2])};
}

// The key of edge `e` of a triangle: corners (0, 1), (1, 2), (0, 2) for e = 0, 1, 2.
EdgeKey edge_key(const Triangle& triangle, const std::array<float, 9>& corners, uint64_t e) {
    constexpr std::array<std::array<size_t, 2>, 3> kEdges{{{0, 1}, {1, 2}, {0, 2}}};
    PointBits first = corner_bits(corners, kEdges[e][0]);
    PointBits second = corner_bits(corners, kEdges[e][1]);
    if (second < first) std::swap(first, second);
    return EdgeKey{triangle.object, triangle.material, first, second};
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
    return detail::build_edge_connectivity_hashed(triangles, ~uint64_t{0});
}

TriangleComponents detail::build_edge_connectivity_hashed(std::span<const Triangle> triangles, uint64_t hash_mask) {
    TriangleComponents parent(triangles.size());
    for (uint64_t t = 0; t < parent.size(); ++t) parent[t] = t;

    // Every edge once with the hash of its key, sorted by hash; edges with equal keys then stand side by
    // side unless two keys share a hash, in which case their run is ordered by the keys themselves. The
    // components do not depend on the order of the joins, and the smaller root always wins, so each
    // triangle ends at the smallest index of its component.
    const auto key_of = [&](uint64_t edge) {
        const Triangle& triangle = triangles[edge / 3];
        return edge_key(triangle, canonical_corner_positions(triangle), edge % 3);
    };
    std::vector<EdgeRecord> edges(triangles.size() * 3);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, triangles.size(), 4096), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t t = r.begin(); t < r.end(); ++t) {
            for (uint64_t e = 0; e < 3; ++e) edges[t * 3 + e] = EdgeRecord{EdgeKeyHash{}(key_of(t * 3 + e)) & hash_mask, t * 3 + e};
        }
    });
    tbb::parallel_sort(edges.begin(), edges.end(), [](const EdgeRecord& a, const EdgeRecord& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.edge < b.edge;
    });
    // same[i]: edge i has the hash and the key of edge i − 1.
    std::vector<uint8_t> same(edges.size(), 0);
    tbb::parallel_for(tbb::blocked_range<size_t>(1, std::max<size_t>(edges.size(), 1), 4096),
                      [&](const tbb::blocked_range<size_t>& r) {
                          for (size_t i = r.begin(); i < r.end(); ++i) {
                              same[i] = edges[i].hash == edges[i - 1].hash &&
                                        key_of(edges[i].edge) == key_of(edges[i - 1].edge);
                          }
                      });

    for (size_t begin = 0; begin < edges.size();) {
        size_t end = begin + 1;
        bool pure = true;
        for (; end < edges.size() && edges[end].hash == edges[begin].hash; ++end) {
            if (same[end] == 0) pure = false;
        }
        if (pure) {
            for (size_t i = begin + 1; i < end; ++i) unite(parent, edges[i - 1].edge / 3, edges[i].edge / 3);
        } else {
            std::vector<std::pair<EdgeKey, uint64_t>> run;
            for (size_t i = begin; i < end; ++i) run.emplace_back(key_of(edges[i].edge), edges[i].edge);
            std::sort(run.begin(), run.end());
            for (size_t i = 1; i < run.size(); ++i) {
                if (run[i].first == run[i - 1].first) unite(parent, run[i - 1].second / 3, run[i].second / 3);
            }
        }
        begin = end;
    }
    for (uint64_t t = 0; t < parent.size(); ++t) parent[t] = find_root(parent, t);
    return parent;
}

}  // namespace veko
