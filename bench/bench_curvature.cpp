// Curvature: the edge connectivity of a generated one-million-triangle model, and the curvature map of a
// one-million-triangle material at 4096² (estimator alone on all cores and on one, and with 8-bit encoding).
#include <benchmark/benchmark.h>

#include <filesystem>

#include <tbb/global_control.h>

#include "bake/curvature_map.hpp"
#include "bake/edge_connectivity.hpp"
#include "bake/margin_index.hpp"
#include "bake/uv_raster.hpp"
#include "bake_bench_scene.hpp"
#include "generated_model.hpp"

namespace {

// Caps TBB at state.range(0) threads (8 or 1) for the whole run, generates the model once outside
// the timed loop, then times each full connectivity build; the components counter is the number of
// entries whose value equals their own index.
void BM_EdgeConnectivityMillionTriangles(benchmark::State& state) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(state.range(0)));
    const veko::Model model = veko::bench::generate_model(veko::bench::GeneratedShape{});
    uint64_t roots = 0;
    for (auto _ : state) {
        const veko::TriangleComponents components = veko::build_edge_connectivity(model.triangles);
        benchmark::DoNotOptimize(components.data());
        // Reset on every iteration so the counter reports one build, not a sum over all
        // iterations.
        roots = 0;
        for (uint64_t t = 0; t < components.size(); ++t) roots += components[t] == t ? 1 : 0;
    }
    state.counters["triangles"] = static_cast<double>(model.triangles.size());
    state.counters["components"] = static_cast<double>(roots);
}

// The rasterised material with its components and margin index, made once.
struct CurvatureScene {
    // Members initialise in declaration order, so model must stay above components, which reads
    // model.triangles; the raster and index are filled in the constructor body.
    veko::Model model = veko::bench::wavy_grid_model();
    veko::TriangleComponents components = veko::build_edge_connectivity(model.triangles);
    veko::MaterialRaster raster;
    veko::NearestCoveredIndex nearest;

    CurvatureScene() {
        const std::vector<uint64_t> objects = {0};
        // Passes the address of the components member; the scene lives in a function-local static,
        // so the pointer stays valid for every run.
        const veko::RasterRequest request{0, 0, veko::bench::kResolution, objects, false, &components};
        auto rastered = veko::rasterize_material(model, request, veko::RasterCallbacks{});
        if (rastered.ok()) raster = std::move(*rastered);
        // The index is built over the raster's covered pixels with a margin of 16, as in the
        // encoder benchmarks.
        nearest = veko::build_nearest_covered_index(raster.covered, veko::bench::kResolution, 16);
    }

    veko::CurvatureInput input() const {
        // 4096 × 4096 = 16 777 216 pixels, computed in 64 bits.
        const uint64_t pixels = uint64_t{veko::bench::kResolution} * veko::bench::kResolution;
        veko::CurvatureInput in{raster.surfaces, nearest, pixels, veko::bench::kResolution, std::nullopt, std::nullopt};
        // Pixel components are passed only when the raster produced them; otherwise the field
        // stays empty.
        if (raster.pixelComponent) in.components = *raster.pixelComponent;
        return in;
    }
};

const CurvatureScene& scene() {
    static const CurvatureScene made;
    return made;
}

void BM_CurvatureMap4096(benchmark::State& state) {
    const CurvatureScene& s = scene();
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(state.range(0)));
    const veko::CurvatureInput in = s.input();
    for (auto _ : state) {
        // range(1) picks the variant: 0 times the estimator alone, 1 times encoding to 8 bits.
        if (state.range(1) == 0) {
            auto values = veko::compute_curvature_map(in);
            benchmark::DoNotOptimize(values.data());
        } else {
            auto map = veko::encode_curvature_map(in, 1.0f, 1.0f, 8);
            benchmark::DoNotOptimize(&map);
        }
    }
    state.counters["covered"] = static_cast<double>(s.raster.surfaces.size());
}

BENCHMARK(BM_EdgeConnectivityMillionTriangles)->ArgName("threads")->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)
    ->ReportAggregatesOnly(true);
// Three cases: the estimator on 8 threads and on 1, and the 8-bit encoding on 8 threads only.
BENCHMARK(BM_CurvatureMap4096)
    ->ArgNames({"threads", "encode8"})
    ->Args({8, 0})
    ->Args({1, 0})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
