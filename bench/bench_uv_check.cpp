// Time of the UV check on procedural materials of about 1M triangles: a well-unwrapped grid, the same grid
// rotated (boxes of neighbours overlap, as in real unwraps), a thin strip in which the u ranges of many
// triangles overlap, and a texture tiled over every quad (all triangles stacked on two UV triangles).
#include <benchmark/benchmark.h>

#include <cmath>

#include "model/uv_check.hpp"

namespace {

using veko::Model;
using veko::Triangle;
using veko::UvTriple;
using veko::Vec2;

// Appends one quad as two triangles a b c and a c d, faces numbered in order.
void add_quad(Model& model, Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    for (const UvTriple& uv : {UvTriple{a, b, c}, UvTriple{a, c, d}}) {
        Triangle t;
        t.uvs.set(0, uv);
        t.sourceFace = model.triangles.size();
        model.triangles.push_back(std::move(t));
    }
}

Model one_material_model(size_t triangles) {
    Model model;
    model.objects = {{0, "object"}};
    model.materials = {{0, "material"}};
    model.triangles.reserve(triangles);
    return model;
}

// columns × rows cells over [u0, u0 + width] × [v0, v0 + height], two triangles per cell, each point then
// rotated by `angle` about the square's centre (and shrunk so that the rotated grid stays inside [0, 1]²).
Model grid_model(int columns, int rows, float u0, float v0, float width, float height, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double shrink = angle == 0.0 ? 1.0 : 1.0 / (std::fabs(c) + std::fabs(s));
    auto point = [&](int i, int j) -> Vec2 {
        const float u = u0 + width * static_cast<float>(i) / static_cast<float>(columns);
        const float v = v0 + height * static_cast<float>(j) / static_cast<float>(rows);
        if (angle == 0.0) return {u, v};
        const double du = (u - 0.5) * shrink, dv = (v - 0.5) * shrink;
        return {static_cast<float>(0.5 + c * du - s * dv), static_cast<float>(0.5 + s * du + c * dv)};
    };
    Model model = one_material_model(static_cast<size_t>(columns) * rows * 2);
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i)
            add_quad(model, point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1));
    }
    return model;
}

// Every quad maps the whole unit square: 2 × C(quads, 2) overlapping pairs.
Model tiled_texture_model(int quads) {
    Model model = one_material_model(static_cast<size_t>(quads) * 2);
    for (int q = 0; q < quads; ++q) add_quad(model, {0, 0}, {1, 0}, {1, 1}, {0, 1});
    return model;
}

void run_check(benchmark::State& state, const Model& model) {
    uint64_t issues = 0;
    for (auto _ : state) {
        const veko::UvReport report = veko::check_material_uvs(model, 0, 0, {0});
        issues = report.issueCount;
        benchmark::DoNotOptimize(report.valid);
    }
    state.counters["triangles"] = static_cast<double>(model.triangles.size());
    state.counters["issues"] = static_cast<double>(issues);
}

void BM_UvCheckGrid(benchmark::State& state) {
    static const Model model = grid_model(1000, 500, 0.0f, 0.0f, 1.0f, 1.0f, 0.0);
    run_check(state, model);
}
BENCHMARK(BM_UvCheckGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UvCheckRotatedGrid(benchmark::State& state) {
    static const Model model = grid_model(1000, 500, 0.0f, 0.0f, 1.0f, 1.0f, 0.5);
    run_check(state, model);
}
BENCHMARK(BM_UvCheckRotatedGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10 columns across u in [0.45, 0.55], 50,000 rows over v: every triangle's u range overlaps a tenth of all.
void BM_UvCheckStrip(benchmark::State& state) {
    static const Model model = grid_model(10, 50000, 0.45f, 0.0f, 0.1f, 1.0f, 0.0);
    run_check(state, model);
}
BENCHMARK(BM_UvCheckStrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UvCheckTiledTexture(benchmark::State& state) {
    static const Model model = tiled_texture_model(500000);
    run_check(state, model);
}
BENCHMARK(BM_UvCheckTiledTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
