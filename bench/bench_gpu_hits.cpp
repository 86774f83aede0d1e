// Hit counts on the ray-query device: one million surface samples, 64 rays each, against a generated
// one-million-triangle model. Four worker threads, as a shared machine allows.
#include <benchmark/benchmark.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "generated_model.hpp"
#include "gpu/gpu_context.hpp"
#include "gpu/hit_passes.hpp"

namespace {

constexpr size_t kThreads = 4;
// Rays per sample, distance and bias, passed unchanged to every dispatch.
constexpr uint32_t kRays = 64;
constexpr float kDistance = 10.0f;
constexpr float kBias = 1e-3f;

// Triangle i contributes positions 3i to 3i + 2, objects[i] and samples[i], so the three lists
// stay aligned by triangle index.
struct HitScene {
    std::vector<veko::Vec3> positions;
    std::vector<uint32_t> objects;
    std::vector<veko::Surface> samples;  // one per triangle, at its centre
};

const HitScene& hit_scene() {
    // Built once on first use; the context and hit benchmarks share it.
    static const HitScene scene = [] {
        const veko::Model model = veko::bench::generate_model({});
        HitScene built;
        built.positions.reserve(model.triangles.size() * 3);
        for (size_t i = 0; i < model.triangles.size(); ++i) {
            const auto& triangle = model.triangles[i];
            veko::Surface sample;
            for (int axis = 0; axis < 3; ++axis) {
                // The sample sits at the centroid, the mean of the three corners; its normal is
                // the sum of the corner normals, left unscaled.
                sample.position[axis] =
                    (triangle.positions[0][axis] + triangle.positions[1][axis] + triangle.positions[2][axis]) / 3.0f;
                sample.normal[axis] = triangle.normals[0][axis] + triangle.normals[1][axis] + triangle.normals[2][axis];
            }
            sample.objectId = static_cast<uint32_t>(triangle.object);
            // pixel carries the triangle index, giving each sample a distinct tag from 0 upward.
            sample.pixel = static_cast<uint32_t>(i);
            built.samples.push_back(sample);
            built.positions.insert(built.positions.end(), triangle.positions.begin(), triangle.positions.end());
            built.objects.push_back(static_cast<uint32_t>(triangle.object));
        }
        return built;
    }();
    return scene;
}

// The bake's cancel test over a file that never appears, so each batch pays for it as in a job.
veko::CancelTest no_cancel_test() {
    return veko::cancel_file_test(
        (std::filesystem::temp_directory_path() / "veko-bench-no-such-cancel-file").string());
}

// Times context creation alone over every triangle with the self_only argument false;
// peak_device_bytes comes from the last iteration.
void BM_BuildContextMillionTriangles(benchmark::State& state) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, kThreads);
    const HitScene& scene = hit_scene();
    uint64_t peak = 0;
    for (auto _ : state) {
        auto context = veko::create_gpu_context(0, scene.positions, scene.objects, false);
        if (!context.ok()) {
            state.SkipWithError(context.error().c_str());
            return;
        }
        peak = context->peak_device_bytes;
    }
    // Bytes to MiB: divided by 2^20 = 1 048 576.
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
}

// The pass over all samples in slices of the context's limit, as a bake calls it.
void hit_pass(benchmark::State& state, bool thickness, bool self_only) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, kThreads);
    const HitScene& scene = hit_scene();
    // The context is created outside the timed loop, with the same self_only flag that is later
    // passed to each dispatch.
    auto context = veko::create_gpu_context(0, scene.positions, scene.objects, self_only);
    if (!context.ok()) {
        state.SkipWithError(context.error().c_str());
        return;
    }
    const veko::CancelTest cancelled = no_cancel_test();
    // Samples go in slices no larger than the context's per-call limit; with 1 000 000 samples and
    // a limit of 300 000 there would be four calls, the last of 100 000.
    const size_t slice = context->max_surfaces_per_call;
    uint64_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (size_t start = 0; start < scene.samples.size(); start += slice) {
            const std::span<const veko::Surface> part(scene.samples.data() + start,
                                                      std::min(slice, scene.samples.size() - start));
            auto hits = thickness ? veko::dispatch_thickness_hits(*context, part, kRays, kDistance, kBias, self_only, cancelled)
                                  : veko::dispatch_ao_hits(*context, part, kRays, kDistance, kBias, self_only, cancelled);
            // Any failing slice ends the benchmark as an error.
            if (!hits.ok()) {
                state.SkipWithError(hits.error().c_str());
                return;
            }
            // total is reset each iteration, so hit_sum reports one full pass.
            for (const uint32_t h : hits.value()) total += h;
        }
    }
    const double rays = static_cast<double>(scene.samples.size()) * kRays;
    // kIsIterationInvariantRate multiplies the per-pass ray count by the iterations and divides by
    // elapsed time, giving rays per second.
    state.counters["rays_per_second"] = benchmark::Counter(rays, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["hit_sum"] = static_cast<double>(total);
}

// The three passes differ only in the hit kind and the self_only flag.
void BM_AmbientOcclusionHits(benchmark::State& state) { hit_pass(state, false, false); }
void BM_AmbientOcclusionOwnObjectHits(benchmark::State& state) { hit_pass(state, false, true); }
void BM_ThicknessHits(benchmark::State& state) { hit_pass(state, true, false); }

// Each repetition times a single pass; three repetitions give the spread.
BENCHMARK(BM_BuildContextMillionTriangles)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_AmbientOcclusionHits)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_AmbientOcclusionOwnObjectHits)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ThicknessHits)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
