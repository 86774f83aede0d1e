#pragma once
// A procedural material for the bake benchmarks: a grid of small UV quads (two triangles each) on a wavy
// sheet, covering about half of a 4096² texture with about one million triangles.

#include <cmath>
#include <cstdint>

#include "model/model.hpp"

namespace veko::bench {

inline constexpr uint32_t kResolution = 4096;
inline constexpr uint32_t kQuadsPerSide = 707;  // 707² quads of 4 × 4 pixels: 999 698 triangles
inline constexpr float kQuadPixels = 4.0f;

inline Model wavy_grid_model() {
    Model model;
    model.objects = {Named{0, "sheet"}};
    model.materials = {Named{0, "grid"}};
    model.triangles.reserve(size_t{2} * kQuadsPerSide * kQuadsPerSide);
    const float step = kQuadPixels / static_cast<float>(kResolution);
    auto corner = [&](uint32_t i, uint32_t j, Vec3& position, Vec3& normal, Vec2& uv) {
        const float x = static_cast<float>(i) * 0.01f, y = static_cast<float>(j) * 0.01f;
        position = {x, y, 0.1f * std::sin(x * 3.0f) * std::cos(y * 2.0f)};
        normal = {-0.3f * std::cos(x * 3.0f), 0.2f * std::sin(y * 2.0f), 1.0f};
        uv = {0.05f + static_cast<float>(i) * step, 0.95f - static_cast<float>(j) * step};
    };
    for (uint32_t j = 0; j < kQuadsPerSide; ++j) {
        for (uint32_t i = 0; i < kQuadsPerSide; ++i) {
            Vec3 p[4], n[4];
            Vec2 uv[4];
            corner(i, j, p[0], n[0], uv[0]);
            corner(i + 1, j, p[1], n[1], uv[1]);
            corner(i + 1, j + 1, p[2], n[2], uv[2]);
            corner(i, j + 1, p[3], n[3], uv[3]);
            for (const auto& k : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
                Triangle t;
                for (int c = 0; c < 3; ++c) {
                    t.positions[c] = p[k[c]];
                    t.normals[c] = n[k[c]];
                }
                t.uvs.set(0, {uv[k[0]], uv[k[1]], uv[k[2]]});
                model.triangles.push_back(std::move(t));
            }
        }
    }
    model.bounds.min = {0, 0, -0.1f};
    model.bounds.max = {7.07f, 7.07f, 0.1f};
    return model;
}

}  // namespace veko::bench
