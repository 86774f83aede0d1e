// The map encoders at 4096²: about eight million surfaces on island coverage with a margin of 16.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bake/map_encoders.hpp"
#include "bake/margin_index.hpp"
#include "bake_bench_coverage.hpp"

namespace {

struct Material {
    std::vector<veko::Surface> surfaces;
    veko::NearestCoveredIndex nearest;
    std::vector<uint8_t> mask;
    std::vector<float> values;
};

// Built once on first use by an immediately invoked lambda and shared by every benchmark, so none
// of the setup is timed.
const Material& material() {
    static const Material m = [] {
        Material out;
        const auto covered = veko::bench::island_coverage(4096);
        out.nearest = veko::build_nearest_covered_index(covered, 4096, 16);
        out.mask.resize(covered.size());
        // Uncovered pixels keep the value 1.0; covered ones are overwritten below.
        out.values.resize(covered.size(), 1.0f);
        for (uint32_t p = 0; p < covered.size(); ++p) {
            if (!covered[p]) continue;
            // t repeats every 977 pixels and runs from 0 to 9.76; pixel 1200 gives 223 × 0.01 =
            // 2.23, and its stored value is fmod(2.23, 1) = 0.23.
            const float t = static_cast<float>(p % 977) * 0.01f;
            // Surfaces are appended in increasing pixel order, one per covered pixel.
            out.surfaces.push_back(veko::Surface{{t, 2.0f * t, std::sin(t)}, 0, {std::cos(t), std::sin(t), 0.5f}, p});
            // Every pixel whose index is a multiple of five is masked out with 0; the rest get
            // 255.
            out.mask[p] = p % 5 == 0 ? 0 : 255;
            out.values[p] = std::fmod(t, 1.0f);
        }
        return out;
    }();
    return m;
}

void BM_EncodeVectorMap(benchmark::State& state) {
    const Material& m = material();
    for (auto _ : state) {
        auto map = veko::encode_vector_map(m.surfaces, m.nearest, static_cast<uint8_t>(state.range(0)));
        benchmark::DoNotOptimize(&map);
    }
}

void BM_EncodePositionMap(benchmark::State& state) {
    const Material& m = material();
    for (auto _ : state) {
        auto map = veko::encode_position_map(m.surfaces, m.nearest, {0, 0, -1}, {10, 20, 2},
                                             static_cast<uint8_t>(state.range(0)));
        benchmark::DoNotOptimize(&map);
    }
}

void BM_MaskUniquePixels(benchmark::State& state) {
    const Material& m = material();
    const auto bits = static_cast<uint8_t>(state.range(0));
    // Encoded once outside the loop, so only the masking pass is timed.
    const veko::RgbaMap image = veko::encode_vector_map(m.surfaces, m.nearest, bits);
    for (auto _ : state) {
        auto map = veko::mask_unique_pixels(image, m.nearest, m.mask, {128, 128, 255, 0}, {32768, 32768, 65535, 0});
        benchmark::DoNotOptimize(&map);
    }
}

// Both quantise benchmarks read the same values plane with the same scale, so the 8- and 16-bit
// timings compare directly.
void BM_QuantizeGray8(benchmark::State& state) {
    const Material& m = material();
    for (auto _ : state) {
        auto plane = veko::quantize_gray8(m.nearest, m.values, 1.0f);
        benchmark::DoNotOptimize(plane.data());
    }
}

void BM_QuantizeGray16(benchmark::State& state) {
    const Material& m = material();
    for (auto _ : state) {
        auto plane = veko::quantize_gray16(m.nearest, m.values, 1.0f);
        benchmark::DoNotOptimize(plane.data());
    }
}

// Each of the first three encoders runs with bits set to 8 and to 16.
BENCHMARK(BM_EncodeVectorMap)->ArgName("bits")->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePositionMap)->ArgName("bits")->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskUniquePixels)->ArgName("bits")->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuantizeGray8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuantizeGray16)->Unit(benchmark::kMillisecond);

}  // namespace
