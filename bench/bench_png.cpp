// PNG encoding and atomic saving of full-size maps: a 4096² RGBA 16-bit map (smooth gradients with noise on
// islands over a flat background, like a baked position or normal map) and a 4096² 8-bit grey map (like an
// ambient-occlusion map). "threads:1" runs inside a one-thread arena.

#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "io/atomic_file.hpp"
#include "io/png_encoder.hpp"

namespace {

using veko::Image;
using veko::PixelLayout;

constexpr uint32_t kSize = 4096;

// Islands (rounded rectangles on a grid) cover about 60 % of the map; the rest is 0.
bool on_island(uint32_t x, uint32_t y) {
    // Each 512-pixel cell has one island centred in it. cx and cy run from −256 to 255.
    const uint32_t cell = 512;
    const int cx = static_cast<int>(x % cell) - static_cast<int>(cell / 2);
    const int cy = static_cast<int>(y % cell) - static_cast<int>(cell / 2);
    // The half-width runs through 180, 192, 204, 216 and 228, chosen from the cell's column plus 3
    // × its row, modulo 5. Cell (0, 0) gets 180, so its island spans |cx| < 180 and |cy| < 160.
    const int r = 180 + static_cast<int>((x / cell + 3 * (y / cell)) % 5) * 12;
    return std::abs(cx) < r && std::abs(cy) < r - 20;
}

const Image& rgba16_map() {
    // Built once, on the first call, with a fixed seed. Noise is drawn only for island pixels, in
    // row order, so every run produces the same image.
    static const Image image = [] {
        Image im{kSize, kSize, PixelLayout::Rgba, 16, std::vector<uint8_t>(size_t{kSize} * kSize * 8, 0)};
        std::mt19937 random(42);
        std::uniform_int_distribution<int> noise(-96, 96);
        for (uint32_t y = 0; y < kSize; ++y) {
            for (uint32_t x = 0; x < kSize; ++x) {
                if (!on_island(x, y)) continue;
                const double u = x / double(kSize), v = y / double(kSize);
                const int samples[4] = {
                    static_cast<int>(u * 60000) + noise(random),
                    static_cast<int>(v * 60000) + noise(random),
                    static_cast<int>(32768 + 20000 * std::sin(u * 9.0) * std::cos(v * 7.0)) + noise(random),
                    65535,
                };
                uint8_t* p = im.bytes.data() + (size_t{y} * kSize + x) * 8;
                for (int s = 0; s < 4; ++s) {
                    // Clamped before narrowing, so noise that falls below 0 or rises above 65535
                    // saturates instead of wrapping.
                    const uint16_t value = static_cast<uint16_t>(std::clamp(samples[s], 0, 65535));
                    // Each 16-bit sample is stored as two bytes, low byte first.
                    p[2 * s] = static_cast<uint8_t>(value);
                    p[2 * s + 1] = static_cast<uint8_t>(value >> 8);
                }
            }
        }
        return im;
    }();
    return image;
}

const Image& grey8_map() {
    // One byte per pixel and seed 7. Off the islands the pixels stay 0.
    static const Image image = [] {
        Image im{kSize, kSize, PixelLayout::Gray, 8, std::vector<uint8_t>(size_t{kSize} * kSize, 0)};
        std::mt19937 random(7);
        std::uniform_int_distribution<int> noise(-4, 4);
        for (uint32_t y = 0; y < kSize; ++y) {
            for (uint32_t x = 0; x < kSize; ++x) {
                if (!on_island(x, y)) continue;
                const double shade = 170 + 60 * std::sin(x * 0.01) * std::cos(y * 0.013);
                im.bytes[size_t{y} * kSize + x] = static_cast<uint8_t>(std::clamp(int(shade) + noise(random), 0, 255));
            }
        }
        return im;
    }();
    return image;
}

struct CountingSink final : veko::ByteSink {
    size_t bytes = 0;
    veko::Status write(std::string_view data) override {
        bytes += data.size();
        return {};
    }
};

template <class Body>
void with_threads(int threads, Body body) {
    // Threads 0 runs the body where the benchmark already runs. Any other count runs it inside a
    // new arena of that many threads, so TBB work started by the body is limited to them. The
    // arena is created on each call, inside the timed region.
    if (threads == 0) {
        body();
    } else {
        tbb::task_arena(threads).execute(body);
    }
}

// Encoding alone, into a sink that only counts.
void BM_EncodePng(benchmark::State& state, const Image& (*make)()) {
    // The first call builds the image, before the loop, so building is never timed.
    const Image& image = make();
    size_t size = 0;
    for (auto _ : state) {
        with_threads(static_cast<int>(state.range(0)), [&] {
            CountingSink sink;
            const veko::Status status = veko::encode_png(image, sink);
            if (!status) state.SkipWithError(status.error().c_str());
            size = sink.bytes;
        });
    }
    state.counters["png_MB"] = size / 1e6;
    state.counters["raw_MB"] = image.bytes.size() / 1e6;
}

// The whole save: encode, write through the buffer, flush to disk, move into place.
void BM_SavePng(benchmark::State& state, const Image& (*make)()) {
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    // The process id in the folder name keeps simultaneous runs apart.
    const std::string folder = (temp / ("bench-png-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    const std::string target = folder + "/map.png";
    for (auto _ : state) {
        state.PauseTiming();
        // save_png_atomic takes the image by move, so each iteration copies it first, with timing
        // paused.
        Image copy = make();
        state.ResumeTiming();
        with_threads(static_cast<int>(state.range(0)), [&] {
            const veko::Status status = veko::save_png_atomic(target, std::move(copy));
            if (!status) state.SkipWithError(status.error().c_str());
        });
    }
    // The size of the last saved file; the whole folder is deleted afterwards.
    state.counters["png_MB"] = std::filesystem::file_size(target) / 1e6;
    std::filesystem::remove_all(folder);
}

// Registers the function with the captured map maker, once with threads 0 and once with threads 1.
#define VEKO_PNG_BENCH(function, name, make) \
    BENCHMARK_CAPTURE(function, name, make)                  \
        ->ArgName("threads")                                 \
        ->Arg(0)                                             \
        ->Arg(1)                                             \
        ->Unit(benchmark::kMillisecond)                      \
        ->UseRealTime()

VEKO_PNG_BENCH(BM_EncodePng, rgba16, rgba16_map);
VEKO_PNG_BENCH(BM_EncodePng, grey8, grey8_map);
VEKO_PNG_BENCH(BM_SavePng, rgba16, rgba16_map);
VEKO_PNG_BENCH(BM_SavePng, grey8, grey8_map);

}  // namespace
