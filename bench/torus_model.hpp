#pragma once
// A torus of rings × sides quads (two triangles each), one object and one material, no UVs: closed and
// curved, so the unwrapper has to cut it into charts.
#include <array>
#include <cmath>

#include "model/model.hpp"

namespace veko::bench {

inline Model torus_model(int rings, int sides) {
    Model model;
    model.objects = {Named{0, "torus"}};
    model.materials = {Named{0, "surface"}};
    auto point = [&](int i, int j) {
        const double a = 2.0 * M_PI * (i % rings) / rings;
        const double b = 2.0 * M_PI * (j % sides) / sides;
        const double r = 3.0 + std::cos(b);
        return Vec3{static_cast<float>(r * std::cos(a)), static_cast<float>(std::sin(b)), static_cast<float>(r * std::sin(a))};
    };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < sides; ++j) {
            const Vec3 p00 = point(i, j), p10 = point(i + 1, j), p11 = point(i + 1, j + 1), p01 = point(i, j + 1);
            for (const auto& corners : {std::array<Vec3, 3>{p00, p10, p11}, std::array<Vec3, 3>{p00, p11, p01}}) {
                Triangle t;
                t.positions = corners;
                t.sourceFace = model.triangles.size();
                model.triangles.push_back(t);
            }
        }
    }
    return model;
}

}  // namespace veko::bench
