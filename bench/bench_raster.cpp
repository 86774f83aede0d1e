// The UV rasteriser on a one-million-triangle material at 4096².
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bake/uv_raster.hpp"
#include "bake_bench_scene.hpp"

namespace {

void rasterise(benchmark::State& state, bool wireframe) {
    const veko::Model model = veko::bench::wavy_grid_model();
    veko::Options options;
    options.resolution = veko::bench::kResolution;
    options.objects = {0};
    options.uv = wireframe;
    // A cancel file that does not exist, in a real folder, as a host passes it.
    options.cancelPath = (std::filesystem::temp_directory_path() / "veko-bench-no-such-cancel-file").string();
    veko::RasterProgress progress;
    progress.out = [](std::string_view) {};
    uint64_t covered = 0;
    for (auto _ : state) {
        veko::JobResult result;
        auto raster = veko::rasterize_material(model, 0, 0, options, nullptr, progress, result);
        if (!raster.ok()) state.SkipWithError(raster.error().c_str());
        covered = raster->surfaces.size();
        benchmark::DoNotOptimize(raster->surfaces.data());
    }
    state.counters["triangles"] = static_cast<double>(model.triangles.size());
    state.counters["covered"] = static_cast<double>(covered);
}

void BM_RasteriseMillionTriangles(benchmark::State& state) { rasterise(state, false); }
void BM_RasteriseMillionTrianglesWithWireframe(benchmark::State& state) { rasterise(state, true); }

BENCHMARK(BM_RasteriseMillionTriangles)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_RasteriseMillionTrianglesWithWireframe)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
