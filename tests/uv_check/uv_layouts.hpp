#pragma once
// Small UV layouts as models: one triangle per entry, UV set 0 unless told otherwise.

#include <optional>
#include <vector>

#include "model/model.hpp"

namespace veko::testing {

struct LayoutTriangle {
    std::optional<UvTriple> uv;  // absent: the triangle has no entry for the checked set
    uint64_t material = 0;
    uint64_t object = 0;
};

// Triangle t gets sourceFace 1000 + t so that face and index differ in every report.
inline Model layout_model(const std::vector<LayoutTriangle>& layout, uint32_t set = 0) {
    Model model;
    model.objects = {{0, "a"}, {1, "b"}, {2, "c"}};
    model.materials = {{0, "m0"}, {1, "m1"}};
    for (size_t t = 0; t < layout.size(); ++t) {
        Triangle triangle;
        triangle.object = layout[t].object;
        triangle.material = layout[t].material;
        triangle.sourceFace = 1000 + t;
        if (layout[t].uv) {
            triangle.uvs.set(set, *layout[t].uv);
        } else {
            triangle.uvs.set(set + 1, UvTriple{{{0, 0}, {1, 0}, {0, 1}}});
        }
        model.triangles.push_back(std::move(triangle));
    }
    return model;
}

}  // namespace veko::testing
