// Charts of more than 2,048 faces are flattened by a direct solve. The solves that run side by side share one
// memory budget, and a failed allocation inside one falls back to the iterations instead of ending the
// process. The budget must not change the UVs, and neither it nor a fallback may make them depend on the
// threads.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include <xatlas.h>

#include "model/atlas_bridge.hpp"
#include "model/uv_check.hpp"
#include "model/uv_generate.hpp"
#include "model/uv_prepare.hpp"
#include "platform/allocator_policy.hpp"
#include "shapes/torus.hpp"

namespace veko {
namespace {

// 160 × 80 quads of a torus, two triangles each: three charts of several thousand triangles, each solved
// directly.
Model torus() { return shapes::torus_model(160, 80); }
constexpr uint32_t kLargeCharts = 3;

// The generated set, checked by the worker's own UV check; empty on failure.
std::vector<UvTriple> unwrap(const Model& model, uint32_t threads) {
    Result<GeneratedUvs> generated = compute_material_uvs(model, 0, collect_material_triangles(model, 0), threads);
    EXPECT_TRUE(generated.ok()) << generated.error();
    if (!generated.ok()) return {};
    EXPECT_FALSE(generated->planarFallback);
    Model stored = model;
    store_material_uvs(stored, 0, *generated);
    const UvReport report = check_material_uvs(stored, 0, generated->set, {0});
    EXPECT_TRUE(report.valid) << threads << " threads";
    EXPECT_EQ(report.issueCount, 0u) << threads << " threads";
    return generated->uvs;
}

bool same_uvs(const std::vector<UvTriple>& a, const std::vector<UvTriple>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(UvTriple)) == 0;
}

TEST(DirectSolve, ABudgetBelowEveryFactorSolvesOneChartAtATimeWithTheSameUvs) {
    const Model model = torus();
    xatlas::TakeDirectSolveStats();
    const std::vector<UvTriple> reference = unwrap(model, 1);
    EXPECT_EQ(xatlas::TakeDirectSolveStats().solved, kLargeCharts);

    const uint64_t previous = xatlas::SetDirectSolveBudget(1);
    for (uint32_t threads : {3u, 8u}) {
        EXPECT_TRUE(same_uvs(unwrap(model, threads), reference)) << threads << " threads";
        const xatlas::DirectSolveStats stats = xatlas::TakeDirectSolveStats();
        EXPECT_EQ(stats.solved, kLargeCharts) << threads << " threads";
        EXPECT_EQ(stats.mostHeldAtOnce, 1u) << threads << " threads";
        EXPECT_EQ(stats.holding, 0u) << threads << " threads";
    }
    xatlas::SetDirectSolveBudget(previous);
}

// With the worker's new-handler installed, a failed allocation throws on the solving thread, whether that is
// the caller's or one of the library's workers, and the chart is solved by the iterations instead.
TEST(DirectSolve, AFailedAllocationFallsBackToTheIterationsOnEveryThread) {
    const std::new_handler previous = std::get_new_handler();
    platform::install_out_of_memory_handler(atlas_allocation_failure_recoverable);
    const Model model = torus();
    const std::vector<UvTriple> direct = unwrap(model, 1);
    xatlas::TakeDirectSolveStats();

    xatlas::SetDirectSolveAllocationFailure(true);
    std::vector<UvTriple> fallback;
    for (uint32_t threads : {1u, 4u}) {
        const std::vector<UvTriple> uvs = unwrap(model, threads);
        const xatlas::DirectSolveStats stats = xatlas::TakeDirectSolveStats();
        EXPECT_EQ(stats.allocationFailures, kLargeCharts) << threads << " threads";
        EXPECT_EQ(stats.solved, 0u) << threads << " threads";
        // Nothing was left held: every failed solve gave its share of the budget back.
        EXPECT_EQ(stats.holding, 0u) << threads << " threads";
        EXPECT_FALSE(same_uvs(uvs, direct)) << threads << " threads";
        if (fallback.empty()) fallback = uvs;
        EXPECT_TRUE(same_uvs(uvs, fallback)) << threads << " threads";
    }
    xatlas::SetDirectSolveAllocationFailure(false);

    // The charts are solved directly again, with the same UVs.
    EXPECT_TRUE(same_uvs(unwrap(model, 3), direct));
    EXPECT_EQ(xatlas::TakeDirectSolveStats().solved, kLargeCharts);
    std::set_new_handler(previous);
}

}  // namespace
}  // namespace veko
