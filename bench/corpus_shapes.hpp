#pragma once
// Closed, curved shapes for measuring the automatic unwrap: a torus, a smooth head-like blob and a sphere with
// scan-like noise, each an indexed mesh with a UV layout of its own (so one OBJ can carry UVs and another can
// leave them out). All are pure functions of their size, so every run writes the same bytes.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/model.hpp"

namespace veko::bench {

// Positions and UVs are indexed separately, as in an OBJ: a seam shares the position but not the UV.
struct IndexedShape {
    std::vector<Vec3> positions;
    std::vector<Vec2> uvs;
    std::vector<std::array<uint32_t, 3>> faces;     // into positions
    std::vector<std::array<uint32_t, 3>> uvFaces;   // into uvs, one per face
};

// Adds the quad (a, b, c, d), corners in turn, as the triangles (a, b, c) and (a, c, d), with the UV corners
// (ta, tb, tc, td) alike.
inline void add_quad(IndexedShape& shape, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t ta, uint32_t tb,
                     uint32_t tc, uint32_t td) {
    shape.faces.push_back({a, b, c});
    shape.uvFaces.push_back({ta, tb, tc});
    shape.faces.push_back({a, c, d});
    shape.uvFaces.push_back({ta, tc, td});
}

// The ring and side counts that give about `triangles` triangles, the proportions the unwrap benchmark uses.
inline std::array<int, 2> torus_grid(uint64_t triangles) {
    const int rings = std::max(3, static_cast<int>(std::sqrt(static_cast<double>(triangles) / 2.0 * 1.25)));
    const int sides = std::max(3, static_cast<int>(triangles / 2 / static_cast<uint64_t>(rings)));
    return {rings, sides};
}

// The torus of torus_model.hpp (same points, same winding), with shared vertices and the grid's own UVs.
inline IndexedShape torus_shape(int rings, int sides) {
    IndexedShape shape;
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < sides; ++j) {
            const double a = 2.0 * M_PI * i / rings;
            const double b = 2.0 * M_PI * j / sides;
            const double r = 3.0 + std::cos(b);
            shape.positions.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(std::sin(b)),
                                       static_cast<float>(r * std::sin(a))});
        }
    }
    for (int i = 0; i <= rings; ++i) {
        for (int j = 0; j <= sides; ++j) {
            shape.uvs.push_back({static_cast<float>(i) / static_cast<float>(rings),
                                 static_cast<float>(j) / static_cast<float>(sides)});
        }
    }
    auto vertex = [&](int i, int j) { return static_cast<uint32_t>((i % rings) * sides + (j % sides)); };
    auto uv = [&](int i, int j) { return static_cast<uint32_t>(i * (sides + 1) + j); };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < sides; ++j) {
            add_quad(shape, vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1), uv(i, j),
                     uv(i + 1, j), uv(i + 1, j + 1), uv(i, j + 1));
        }
    }
    return shape;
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

// A cube of n × n quads per side pushed onto a closed surface around the origin: 12 n² triangles. place(i, x, y, z)
// gives vertex i, made from the unit direction (x, y, z). Vertices on the cube's edges are shared by both sides;
// the UVs put the six sides in a 3 × 2 grid of separate islands.
template <typename Place>
IndexedShape cube_sphere_shape(int n, Place place) {
    IndexedShape shape;
    std::map<std::array<int, 3>, uint32_t> lattice;  // integer cube point -> vertex
    auto vertex = [&](const std::array<int, 3>& p) {
        auto [it, added] = lattice.emplace(p, static_cast<uint32_t>(shape.positions.size()));
        if (added) {
            double c[3];
            for (int k = 0; k < 3; ++k) c[k] = 2.0 * p[k] / n - 1.0;
            // Cube to sphere with even spacing (each axis shrunk by the other two).
            const double x = c[0] * std::sqrt(1.0 - c[1] * c[1] / 2 - c[2] * c[2] / 2 + c[1] * c[1] * c[2] * c[2] / 3);
            const double y = c[1] * std::sqrt(1.0 - c[2] * c[2] / 2 - c[0] * c[0] / 2 + c[2] * c[2] * c[0] * c[0] / 3);
            const double z = c[2] * std::sqrt(1.0 - c[0] * c[0] / 2 - c[1] * c[1] / 2 + c[0] * c[0] * c[1] * c[1] / 3);
            shape.positions.push_back(place(it->second, x, y, z));
        }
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
            std::array<int, 3> point{};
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

// The cube sphere on a smooth, head-like surface.
inline IndexedShape blob_shape(int n) {
    return cube_sphere_shape(n, [](uint32_t, double x, double y, double z) {
        const double r = detail::blob_radius(x, y, z);
        return Vec3{static_cast<float>(0.8 * r * x), static_cast<float>(1.1 * r * y), static_cast<float>(0.9 * r * z)};
    });
}

namespace detail {

// A number in [-1, 1) that depends only on i: its bits mixed by multiplying and shifting, so neighbouring
// vertices get unrelated values and no generator state is shared between shapes or runs.
inline double vertex_noise(uint32_t i) {
    uint32_t h = i * 0x9E3779B1u + 0x7F4A7C15u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return static_cast<double>(h) / 2147483648.0 - 1.0;
}

}  // namespace detail

// The cube sphere of radius 1 with every vertex moved along its direction by up to 1 % of the radius, the
// roughness of a 3D scan: no two neighbouring faces are coplanar, so the unwrapper makes thousands of small
// charts and merges them.
inline IndexedShape noisy_sphere_shape(int n) {
    return cube_sphere_shape(n, [](uint32_t i, double x, double y, double z) {
        const double r = 1.0 + 0.01 * detail::vertex_noise(i);
        return Vec3{static_cast<float>(r * x), static_cast<float>(r * y), static_cast<float>(r * z)};
    });
}

// The side count of a cube sphere (blob, noisy sphere) of about `triangles` triangles.
inline int cube_sphere_grid(uint64_t triangles) {
    return std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(triangles) / 12.0))));
}

// The OBJ text of a shape, one object, no material; with `with_uvs` the faces name their UVs.
inline std::string shape_obj_text(const IndexedShape& shape, const std::string& name, bool with_uvs) {
    std::string out = "# " + name + "\no " + name + "\n";
    auto number = [&](float value) {
        char text[32];
        auto [end, ec] = std::to_chars(text, text + sizeof text, value);
        (void)ec;
        out += ' ';
        out.append(text, end);
    };
    for (const Vec3& p : shape.positions) {
        out += 'v';
        for (float value : p) number(value);
        out += '\n';
    }
    if (with_uvs) {
        for (const Vec2& t : shape.uvs) {
            out += "vt";
            for (float value : t) number(value);
            out += '\n';
        }
    }
    for (size_t f = 0; f < shape.faces.size(); ++f) {
        out += 'f';
        for (int k = 0; k < 3; ++k) {
            out += ' ';
            out += std::to_string(shape.faces[f][k] + 1);
            if (with_uvs) {
                out += '/';
                out += std::to_string(shape.uvFaces[f][k] + 1);
            }
        }
        out += '\n';
    }
    return out;
}

}  // namespace veko::bench
