// The UV rasteriser on a one-million-triangle material at 4096², on every core and on one
// (tbb::global_control limits the workers to one: the single-core figure).
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <filesystem>
#include <optional>

#include "bake/uv_raster.hpp"
#include "bake_bench_scene.hpp"

namespace {

void rasterise(benchmark::State& state, bool wireframe) {
    std::optional<tbb::global_control> one_worker;
    if (state.range(0) == 1) one_worker.emplace(tbb::global_control::max_allowed_parallelism, 1);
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

// Argument: 1 for one worker, 0 for every core.
void BM_RasteriseMillionTriangles(benchmark::State& state) { rasterise(state, false); }
void BM_RasteriseMillionTrianglesWithWireframe(benchmark::State& state) { rasterise(state, true); }

BENCHMARK(BM_RasteriseMillionTriangles)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);
BENCHMARK(BM_RasteriseMillionTrianglesWithWireframe)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
