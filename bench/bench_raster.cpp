// The UV rasteriser on a one-million-triangle material at 4096², on every core and on 1, 2 and 4 workers
// (tbb::global_control limits them; one worker gives the single-core figure).
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <filesystem>
#include <optional>

#include "bake/uv_raster.hpp"
#include "bake_bench_scene.hpp"

namespace {

void rasterise(benchmark::State& state, bool wireframe) {
    std::optional<tbb::global_control> workers;
    if (state.range(0) > 0) workers.emplace(tbb::global_control::max_allowed_parallelism, state.range(0));
    const veko::Model model = veko::bench::wavy_grid_model();
    const std::vector<uint64_t> objects = {0};
    const veko::RasterRequest request{0, 0, veko::bench::kResolution, objects, wireframe, nullptr};
    // The job's cancel test over a file that does not exist, in a real folder, as a host passes it.
    const veko::RasterCallbacks callbacks{
        veko::cancel_file_test((std::filesystem::temp_directory_path() / "veko-bench-no-such-cancel-file").string()),
        [] {}};
    uint64_t covered = 0;
    for (auto _ : state) {
        auto raster = veko::rasterize_material(model, request, callbacks);
        if (!raster.ok()) state.SkipWithError(raster.error().c_str());
        covered = raster->surfaces.size();
        benchmark::DoNotOptimize(raster->surfaces.data());
    }
    state.counters["triangles"] = static_cast<double>(model.triangles.size());
    state.counters["covered"] = static_cast<double>(covered);
}

// Argument: the number of workers, 0 for every core.
void BM_RasteriseMillionTriangles(benchmark::State& state) { rasterise(state, false); }
void BM_RasteriseMillionTrianglesWithWireframe(benchmark::State& state) { rasterise(state, true); }

BENCHMARK(BM_RasteriseMillionTriangles)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);
BENCHMARK(BM_RasteriseMillionTrianglesWithWireframe)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
