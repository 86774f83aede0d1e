#pragma once
// A torus of rings × sides quads for tests that need a smooth closed surface of a chosen size.

#include <array>
#include <cmath>
#include <cstdint>

#include "model/model.hpp"

namespace veko::testing {

// Appends the quads (two triangles each) of a torus around `centre` to `model`, in one material and object 0.
inline void add_torus(Model& model, int rings, int sides, Vec3 centre, uint64_t material) {
    auto point = [&](int i, int j) {
        const double a = 2.0 * M_PI * (i % rings) / rings, b = 2.0 * M_PI * (j % sides) / sides;
        const double r = 3.0 + std::cos(b);
        return Vec3{centre[0] + static_cast<float>(r * std::cos(a)), centre[1] + static_cast<float>(std::sin(b)),
                    centre[2] + static_cast<float>(r * std::sin(a))};
    };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < sides; ++j) {
            const Vec3 p00 = point(i, j), p10 = point(i + 1, j), p11 = point(i + 1, j + 1), p01 = point(i, j + 1);
            for (const auto& corners : {std::array<Vec3, 3>{p00, p10, p11}, std::array<Vec3, 3>{p00, p11, p01}}) {
                Triangle t;
                t.positions = corners;
                t.material = material;
                model.triangles.push_back(t);
            }
        }
    }
}

}  // namespace veko::testing
