// Smooth surfaces whose charts grow to several thousand triangles, the size at which the unwrapper stops
// re-checking the whole chart for every triangle it adds: the set it makes must still be valid, and must not
// depend on the number of threads it runs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "model/uv_check.hpp"
#include "model/uv_generate.hpp"
#include "model/uv_prepare.hpp"

namespace veko {
namespace {

// A grid of quads, two triangles each, one material.
template <typename Point>
Model grid(int rows, int columns, Point point) {
    Model model;
    model.objects = {Named{0, "surface"}};
    model.materials = {Named{0, "surface"}};
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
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

// A steep hill: one chart of thousands of triangles whose plane turns while it grows.
Model hill() {
    const int n = 48;
    return grid(n, n, [&](int i, int j) {
        const float x = static_cast<float>(i) / n - 0.5f, y = static_cast<float>(j) / n - 0.5f;
        return Vec3{x, y, 0.6f * std::exp(-4.0f * (x * x + y * y)) + 0.02f * std::sin(9.0f * x + 5.0f * y)};
    });
}

// A flat spiral ramp of two turns: a chart that grows along it comes round over itself, so seen from above
// its second turn covers the first and growth has to stop before it does.
Model ramp() {
    const int steps = 256, across = 12;
    return grid(steps, across, [&](int i, int j) {
        const double angle = 4.0 * M_PI * i / steps, radius = 1.0 + static_cast<double>(j) / across;
        return Vec3{static_cast<float>(radius * std::cos(angle)), static_cast<float>(radius * std::sin(angle)),
                    static_cast<float>(0.05 * angle)};
    });
}

float signed_uv_area(const UvTriple& uv) {
    return (uv[1][0] - uv[0][0]) * (uv[2][1] - uv[0][1]) - (uv[2][0] - uv[0][0]) * (uv[1][1] - uv[0][1]);
}

// Two triangles that share an edge and carry the same UVs at both its ends lie in one chart, so they must
// turn the same way in UV space. Returns the number of such pairs that do not, and counts the pairs seen.
int count_flipped_neighbours(const Model& model, const std::vector<UvTriple>& uvs, int& shared) {
    std::map<std::array<float, 6>, std::pair<size_t, int>> open;
    int flipped = 0;
    shared = 0;
    for (size_t t = 0; t < model.triangles.size(); ++t) {
        const auto& p = model.triangles[t].positions;
        for (int e = 0; e < 3; ++e) {
            const Vec3& a = p[e];
            const Vec3& b = p[(e + 1) % 3];
            const bool swap = b < a;
            const Vec3& lo = swap ? b : a;
            const Vec3& hi = swap ? a : b;
            const std::array<float, 6> key{lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
            auto [it, fresh] = open.emplace(key, std::make_pair(t, e));
            if (fresh) continue;
            const auto [o, oe] = it->second;
            open.erase(it);
            // The other triangle runs the edge the other way round.
            if (uvs[t][e] != uvs[o][(oe + 1) % 3] || uvs[t][(e + 1) % 3] != uvs[o][oe]) continue;
            ++shared;
            if ((signed_uv_area(uvs[t]) > 0.0f) != (signed_uv_area(uvs[o]) > 0.0f)) ++flipped;
        }
    }
    return flipped;
}

TEST(LargeChartUnwrap, SmoothSurfacesGiveAValidSetWhateverTheThreads) {
    for (Model (*make)() : {hill, ramp}) {
        Model model = make();
        SCOPED_TRACE(model.triangles.size());
        const std::vector<size_t> triangles = collect_material_triangles(model, 0);
        Result<GeneratedUvs> generated = compute_material_uvs(model, 0, triangles, 0);
        ASSERT_TRUE(generated.ok()) << generated.error();
        ASSERT_FALSE(generated->planarFallback);
        ASSERT_EQ(generated->uvs.size(), model.triangles.size());

        for (const UvTriple& uv : generated->uvs) {
            for (const Vec2& corner : uv) {
                ASSERT_TRUE(corner[0] >= 0.0f && corner[0] <= 1.0f && corner[1] >= 0.0f && corner[1] <= 1.0f)
                    << corner[0] << ", " << corner[1];
            }
        }
        int shared = 0;
        EXPECT_EQ(count_flipped_neighbours(model, generated->uvs, shared), 0);
        // Most edges lie inside a chart: the surface is cut into a few large charts, not into triangles.
        EXPECT_GT(shared, static_cast<int>(model.triangles.size()));

        // The worker's own check of the stored set: no overlap, no degenerate triangle, nothing out of [0, 1].
        store_material_uvs(model, 0, *generated);
        const UvReport report = check_material_uvs(model, 0, generated->set, {0});
        EXPECT_TRUE(report.valid);
        EXPECT_EQ(report.issueCount, 0u);
        EXPECT_EQ(report.tiledCount, 0u);

        for (uint32_t threads : {1u, 3u}) {
            Result<GeneratedUvs> again = compute_material_uvs(model, 0, triangles, threads);
            ASSERT_TRUE(again.ok()) << again.error();
            ASSERT_EQ(again->uvs.size(), generated->uvs.size());
            EXPECT_EQ(std::memcmp(again->uvs.data(), generated->uvs.data(), generated->uvs.size() * sizeof(UvTriple)),
                      0)
                << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace veko
