#pragma once
// A generated shape as an OBJ file holds it, for the tests and the benchmarks alike, and the way from it to the
// triangles of a Model.
#include <array>
#include <cstdint>
#include <vector>

#include "model/model.hpp"

namespace veko::shapes {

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

// Appends the faces of `shape`, moved by `offset`, to `model` as triangles of object 0 and `material`, without
// normals or UV sets (the unwrapper makes its own); sourceFace is the face's place in the shape, as an import of
// the shape's OBJ would number it.
inline void add_shape(Model& model, const IndexedShape& shape, uint64_t material, Vec3 offset = {0, 0, 0}) {
    model.triangles.reserve(model.triangles.size() + shape.faces.size());
    for (size_t f = 0; f < shape.faces.size(); ++f) {
        Triangle t;
        for (int k = 0; k < 3; ++k) {
            const Vec3& p = shape.positions[shape.faces[f][k]];
            t.positions[k] = Vec3{offset[0] + p[0], offset[1] + p[1], offset[2] + p[2]};
        }
        t.material = material;
        t.sourceFace = f;
        model.triangles.push_back(t);
    }
}

}  // namespace veko::shapes
