#pragma once
// Cube spheres: a cube of n × n quads per side pushed onto a closed surface around the origin, 12 n² triangles,
// and the two surfaces the unwrap measurements use, a smooth head-like blob and a sphere with scan-like noise.
// All are pure functions of their arguments, so every run makes the same bits.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>

#include "model/model.hpp"
#include "shapes/indexed_shape.hpp"

namespace veko::shapes {

// A lattice point of the cube sphere: integer coordinates from 0 to n on each axis, on the cube's surface.
using LatticePoint = std::array<int, 3>;

// The cube sphere of side n. place(i, p) gives vertex i, made from lattice point p; vertices are numbered as the
// faces first meet them. Lattice points on the cube's edges are shared by both sides; the UVs put the six sides
// in a 3 × 2 grid of separate islands.
template <typename Place>
IndexedShape cube_sphere_shape(int n, Place place) {
    IndexedShape shape;
    std::map<LatticePoint, uint32_t> lattice;  // integer cube point -> vertex
    auto vertex = [&](const LatticePoint& p) {
        auto [it, added] = lattice.emplace(p, static_cast<uint32_t>(shape.positions.size()));
        if (added) shape.positions.push_back(place(it->second, p));
        return it->second;
    };
    // Each side: its normal axis and sign, then the two axes s and t with s × t pointing outward.
    struct Side { int axis; bool positive; int s; int t; };
    const std::array<Side, 6> sides{{{0, true, 1, 2}, {0, false, 2, 1}, {1, true, 2, 0},
                                     {1, false, 0, 2}, {2, true, 0, 1}, {2, false, 1, 0}}};
    for (size_t side = 0; side < sides.size(); ++side) {
        const Side& f = sides[side];
        const uint32_t uv_base = static_cast<uint32_t>(shape.uvs.size());
        const float column = static_cast<float>(side % 3), row = static_cast<float>(side / 3);
        for (int q = 0; q <= n; ++q) {
            for (int p = 0; p <= n; ++p) {
                shape.uvs.push_back({(column + 0.02f + 0.96f * static_cast<float>(p) / static_cast<float>(n)) / 3.0f,
                                     (row + 0.02f + 0.96f * static_cast<float>(q) / static_cast<float>(n)) / 2.0f});
            }
        }
        auto corner = [&](int p, int q) {
            LatticePoint point{};
            point[f.axis] = f.positive ? n : 0;
            point[f.s] = p;
            point[f.t] = q;
            return vertex(point);
        };
        auto uv = [&](int p, int q) { return uv_base + static_cast<uint32_t>(q * (n + 1) + p); };
        for (int q = 0; q < n; ++q) {
            for (int p = 0; p < n; ++p) {
                // corner() numbers new points as it meets them, so the order of these calls is the file's order.
                const uint32_t a = corner(p, q), b = corner(p + 1, q), c = corner(p + 1, q + 1), d = corner(p, q + 1);
                add_quad(shape, a, b, c, d, uv(p, q), uv(p + 1, q), uv(p + 1, q + 1), uv(p, q + 1));
            }
        }
    }
    return shape;
}

// Lattice point p of side n on the cube from -1 to 1.
inline std::array<double, 3> cube_point(const LatticePoint& p, int n) {
    return {2.0 * p[0] / n - 1.0, 2.0 * p[1] / n - 1.0, 2.0 * p[2] / n - 1.0};
}

// The unit direction of lattice point p of side n, cube to sphere with even spacing (each axis shrunk by the
// other two).
inline std::array<double, 3> even_direction(const LatticePoint& p, int n) {
    const std::array<double, 3> c = cube_point(p, n);
    return {c[0] * std::sqrt(1.0 - c[1] * c[1] / 2 - c[2] * c[2] / 2 + c[1] * c[1] * c[2] * c[2] / 3),
            c[1] * std::sqrt(1.0 - c[2] * c[2] / 2 - c[0] * c[0] / 2 + c[2] * c[2] * c[0] * c[0] / 3),
            c[2] * std::sqrt(1.0 - c[0] * c[0] / 2 - c[1] * c[1] / 2 + c[0] * c[0] * c[1] * c[1] / 3)};
}

// A number in [-1, 1) that depends only on `bits`, mixed by multiplying and shifting, so that neighbouring
// inputs get unrelated values and no generator state is shared between shapes or runs.
inline double bits_noise(uint32_t bits) {
    uint32_t h = bits;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return static_cast<double>(h) / 2147483648.0 - 1.0;
}

namespace detail {

// Radius of the blob in unit direction d: an egg stretched upward, a brow, a nose, two cheeks and gentle
// waves, all smooth, so the unwrapper sees one large curved surface without creases.
inline double blob_radius(double x, double y, double z) {
    auto bump = [&](double cx, double cy, double cz, double width, double height) {
        const double dx = x - cx, dy = y - cy, dz = z - cz;
        return height * std::exp(-(dx * dx + dy * dy + dz * dz) / width);
    };
    return 1.0 + 0.18 * y + 0.05 * std::sin(3.0 * x + 0.4) * std::cos(2.0 * y - 0.3) +
           0.04 * std::sin(4.0 * z + 1.3 * x) + bump(0.0, 0.05, 0.98, 0.03, 0.22) +  // nose
           bump(0.0, 0.45, 0.85, 0.12, 0.08) +                                        // brow
           bump(0.45, -0.15, 0.8, 0.08, 0.06) + bump(-0.45, -0.15, 0.8, 0.08, 0.06);  // cheeks
}

}  // namespace detail

// The cube sphere on a smooth, head-like surface.
inline IndexedShape blob_shape(int n) {
    return cube_sphere_shape(n, [n](uint32_t, const LatticePoint& p) {
        const auto [x, y, z] = even_direction(p, n);
        const double r = detail::blob_radius(x, y, z);
        return Vec3{static_cast<float>(0.8 * r * x), static_cast<float>(1.1 * r * y), static_cast<float>(0.9 * r * z)};
    });
}

// The cube sphere of radius 1 with every vertex moved along its direction by up to 1 % of the radius (a noise of
// the vertex's number), the roughness of a 3D scan: no two neighbouring faces are coplanar, so the unwrapper makes
// thousands of small charts and merges them.
inline IndexedShape noisy_sphere_shape(int n) {
    return cube_sphere_shape(n, [n](uint32_t i, const LatticePoint& p) {
        const auto [x, y, z] = even_direction(p, n);
        const double r = 1.0 + 0.01 * bits_noise(i * 0x9E3779B1u + 0x7F4A7C15u);
        return Vec3{static_cast<float>(r * x), static_cast<float>(r * y), static_cast<float>(r * z)};
    });
}

// The side count of a cube sphere (blob, noisy sphere) of about `triangles` triangles.
inline int cube_sphere_grid(uint64_t triangles) {
    return std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(triangles) / 12.0))));
}

}  // namespace veko::shapes
