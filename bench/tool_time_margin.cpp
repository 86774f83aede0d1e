// Best-of-N wall times of the margin index at 4096² (margin 16) on a given number of threads: a quick
// figure on a shared, noisy machine, where the minimum is steadier than the median.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <tbb/global_control.h>

#include "bake/margin_index.hpp"
#include "bake_bench_coverage.hpp"

int main(int argc, char** argv) {
    const size_t threads = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    const auto covered = veko::bench::island_coverage(4096);
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto index = veko::build_nearest_covered_index(covered, 4096, 16);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (ms < best) best = ms;
        if (index[12345] == 7) std::puts("");
    }
    std::printf("margin index 4096², margin 16, %zu threads: best of %d = %.1f ms\n", threads, rounds, best);
}
