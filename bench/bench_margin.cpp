// The margin index at 4096² on island coverage, on all cores and on one, for several margins.
#include <benchmark/benchmark.h>

#include <tbb/global_control.h>

#include "bake/margin_index.hpp"
#include "bake_bench_coverage.hpp"

namespace {

// range(0) is the margin handed to the index builder and range(1) the thread cap; the
// registrations below pair margins 1, 16 and 128 with 8 threads, and margin 16 also with 1.
void BM_MarginIndex(benchmark::State& state) {
    const auto threads = static_cast<size_t>(state.range(1));
    // The cap lasts until the function returns, so it covers every timed iteration.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    // Built before the loop, so only the index build is timed.
    const auto covered = veko::bench::island_coverage(4096);
    for (auto _ : state) {
        auto index = veko::build_nearest_covered_index(covered, 4096, static_cast<uint32_t>(state.range(0)));
        benchmark::DoNotOptimize(index.data());
    }
    uint64_t count = 0;
    // Adds up the coverage bytes of all 4096² pixels, so coveredShare is a fraction only when each
    // byte is 0 or 1.
    for (uint8_t c : covered) count += c;
    state.counters["coveredShare"] = static_cast<double>(count) / (4096.0 * 4096.0);
}

BENCHMARK(BM_MarginIndex)
    ->ArgNames({"margin", "threads"})
    ->Args({16, 8})
    ->Args({1, 8})
    ->Args({128, 8})
    ->Args({16, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
