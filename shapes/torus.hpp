#pragma once
// A torus of rings × sides quads (two triangles each): closed and curved, so the unwrapper has to cut it into
// charts, and of any size, from a handful of triangles to millions.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "model/model.hpp"
#include "shapes/indexed_shape.hpp"

namespace veko::shapes {

// The ring and side counts that give about `triangles` triangles, the proportions the unwrap benchmarks use.
inline std::array<int, 2> torus_grid(uint64_t triangles) {
    const int rings = std::max(3, static_cast<int>(std::sqrt(static_cast<double>(triangles) / 2.0 * 1.25)));
    const int sides = std::max(3, static_cast<int>(triangles / 2 / static_cast<uint64_t>(rings)));
    return {rings, sides};
}

// The torus around the origin (tube radius 1 at distance 3, around the y axis), its vertices shared, with the
// grid's own UVs.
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

// Appends the torus around `centre` to `model`, in object 0 and `material`, without UVs.
inline void add_torus(Model& model, int rings, int sides, Vec3 centre, uint64_t material) {
    add_shape(model, torus_shape(rings, sides), material, centre);
}

// The torus around the origin as a model of its own: one object, one material, no UVs.
inline Model torus_model(int rings, int sides) {
    Model model;
    model.objects = {Named{0, "torus"}};
    model.materials = {Named{0, "surface"}};
    add_torus(model, rings, sides, Vec3{0, 0, 0}, 0);
    return model;
}

}  // namespace veko::shapes
