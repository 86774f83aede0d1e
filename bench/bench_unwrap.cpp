// Automatic unwrapping: the fixed cost of one small material, an import's worth of small materials, many
// coincident copies of one triangle, and how a closed mesh's unwrap grows with its triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "job/events.hpp"
#include "model/uv_generate.hpp"
#include "model/uv_prepare.hpp"
#include "shapes/torus.hpp"
#include "unwrap_timing.hpp"

namespace {

using namespace veko;

// `materials` materials of one triangle each, side by side, no UVs.
Model one_triangle_materials(int materials) {
    Model model;
    model.objects = {Named{0, "grid"}};
    for (int m = 0; m < materials; ++m) {
        model.materials.push_back(Named{static_cast<uint64_t>(m), "m" + std::to_string(m)});
        const float x = static_cast<float>(2 * (m % 40)), y = static_cast<float>(2 * (m / 40));
        Triangle t;
        t.positions = {Vec3{x, y, 0}, Vec3{x + 1, y, 0}, Vec3{x, y + 1.5f, 0.25f}};
        t.material = static_cast<uint64_t>(m);
        t.sourceFace = static_cast<uint64_t>(m);
        model.triangles.push_back(t);
    }
    return model;
}

// `copies` objects that each hold the same triangle at the same spot, in one material.
Model coincident_copies(int copies) {
    Model model;
    model.materials = {Named{0, "surface"}};
    for (int c = 0; c < copies; ++c) {
        model.objects.push_back(Named{static_cast<uint64_t>(c), "copy" + std::to_string(c)});
        Triangle t;
        t.positions = {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}};
        t.object = static_cast<uint64_t>(c);
        t.sourceFace = static_cast<uint64_t>(c);
        model.triangles.push_back(t);
    }
    return model;
}

// One material of one triangle: what every further small material adds to an import.
void BM_OneTriangleMaterial(benchmark::State& state) { bench::unwrap_material_zero(state, one_triangle_materials(1)); }
BENCHMARK(BM_OneTriangleMaterial)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The UV step of an import of N one-triangle materials without UVs (materials planned side by side).
void BM_PrepareOneTriangleMaterials(benchmark::State& state) {
    const Model source = one_triangle_materials(static_cast<int>(state.range(0)));
    const LineWriter quiet = [](std::string_view) {};
    for (auto _ : state) {
        state.PauseTiming();
        Model model = source;
        state.ResumeTiming();
        Result<ChosenUvSets> chosen = prepare_uvs(model, "preserveValid", "bench", quiet);
        if (!chosen || !model.warnings.empty()) state.SkipWithError("the unwrapper fell back or failed");
    }
    state.counters["materials"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PrepareOneTriangleMaterials)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

// Copies of one triangle at one spot in separate objects (a glTF placing one mesh from thousands of nodes).
void BM_CoincidentTriangles(benchmark::State& state) {
    bench::unwrap_material_zero(state, coincident_copies(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_CoincidentTriangles)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

// A closed torus of about N triangles: how the unwrap grows with the triangle count.
void BM_UnwrapTorus(benchmark::State& state) {
    const int triangles = static_cast<int>(state.range(0));
    const int rings = static_cast<int>(std::sqrt(triangles / 2.0 * 1.25));
    bench::unwrap_material_zero(state, shapes::torus_model(rings, triangles / 2 / rings));
}
BENCHMARK(BM_UnwrapTorus)->Arg(10000)->Arg(31000)->Arg(63000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
