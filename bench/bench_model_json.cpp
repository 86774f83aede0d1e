// model.json of a generated 1M-triangle model on all cores: writing throughput, reading throughput, and the
// reader's peak use against the heap the finished Model holds: peak heap (every operator new of the program
// is counted) and peak resident memory (the pages of the mapped file included).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "generated_model.hpp"
#include "model/model_json_read.hpp"
#include "model/model_json_write.hpp"
#include "support/file_descriptor.hpp"
#include "support/json_stream.hpp"

namespace {

// Bytes held by counted allocations right now, measured with malloc_usable_size and so including
// the allocator's rounding. Each release subtracts the same figure, so the count returns to its
// start once every block is freed.
std::atomic<size_t> g_live{0};
// Highest value g_live has reached; BM_ReadModelJson resets it so that it tracks one read.
std::atomic<size_t> g_peak{0};

void* counted_allocation(size_t size, size_t alignment) {
    // Rounds size up to a multiple of the alignment, as aligned_alloc needs: size 100 at alignment
    // 64 gives (100 + 63) / 64 × 64 = 128. Plain new passes alignment 0; the max only prevents a
    // division by zero, and the result is not used on that path.
    const size_t rounded = (size + alignment - 1) / std::max<size_t>(alignment, 1) * alignment;
    // A zero-byte request is made as 1 byte, because malloc(0) may return null, which the next
    // line would treat as failure.
    void* p = alignment <= alignof(std::max_align_t) ? std::malloc(size ? size : 1)
                                                     : std::aligned_alloc(alignment, rounded);
    if (p == nullptr) throw std::bad_alloc();
    const size_t live = g_live += malloc_usable_size(p);
    size_t peak = g_peak.load();
    // Raises g_peak to live unless another thread has already stored a larger value; a failed
    // compare_exchange_weak reloads peak and the loop tests again.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void counted_release(void* p) {
    // Deleting null must do nothing, and a null pointer has no usable size to subtract.
    if (p == nullptr) return;
    g_live -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

// These replacements send every new and delete in the program through the counters, including
// those made by libraries and by the benchmark framework. The sized and aligned deletes ignore
// their extra arguments because the size is read from the pointer itself.
void* operator new(size_t size) { return counted_allocation(size, 0); }
void* operator new[](size_t size) { return counted_allocation(size, 0); }
void* operator new(size_t size, std::align_val_t a) { return counted_allocation(size, static_cast<size_t>(a)); }
void* operator new[](size_t size, std::align_val_t a) { return counted_allocation(size, static_cast<size_t>(a)); }
void operator delete(void* p) noexcept { counted_release(p); }
void operator delete[](void* p) noexcept { counted_release(p); }
void operator delete(void* p, size_t) noexcept { counted_release(p); }
void operator delete[](void* p, size_t) noexcept { counted_release(p); }
void operator delete(void* p, std::align_val_t) noexcept { counted_release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { counted_release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { counted_release(p); }

namespace {

constexpr uint64_t kTriangles = 1000000;

const veko::Model& million_triangle_model() {
    // Generated on the first call and shared by every benchmark in the file. Each benchmark calls
    // this before its loop, so the generation is never timed.
    static const veko::Model model = veko::bench::generate_model({kTriangles, 4, 3});
    return model;
}

// Counts the bytes and keeps the memory traffic of a real sink out of the figure.
class CountingSink final : public veko::ByteSink {
public:
    veko::Status write(std::string_view bytes) override {
        total += bytes.size();
        // Keeps the written bytes observable, so the serialisation that produced them cannot be
        // optimised away.
        benchmark::DoNotOptimize(bytes.data());
        return {};
    }
    size_t total = 0;
};

class FileSink final : public veko::ByteSink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    veko::Status write(std::string_view bytes) override {
        // A short write is reported as a failure. The caller opens and closes the file.
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return veko::fail("write failed");
        return {};
    }

private:
    std::FILE* file_;
};

void BM_WriteModelJson(benchmark::State& state) {
    const veko::Model& model = million_triangle_model();
    size_t bytes = 0;
    for (auto _ : state) {
        // A fresh sink on each iteration makes total the size of one serialised model.
        CountingSink sink;
        veko::json::StreamWriter writer(sink);
        veko::Status status = veko::serialize_model(model, writer);
        // finish runs only after serialisation succeeds, so the first error is the one reported.
        if (status.ok()) status = writer.finish();
        if (!status.ok()) state.SkipWithError(status.error().c_str());
        bytes = sink.total;
    }
    // Each iteration writes the same model, so the bytes processed are the iteration count times
    // the size of one output.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["fileMB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WriteModelJson)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same into a file of the system's temporary folder (page cache, no flush to disk).
void BM_WriteModelJsonFile(benchmark::State& state) {
    const veko::Model& model = million_triangle_model();
    const auto path = std::filesystem::temp_directory_path() / "veko_bench_model_out.json";
    for (auto _ : state) {
        // "wb" truncates the file, so each iteration writes a whole new one.
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) {
            state.SkipWithError("cannot create the output file");
            break;
        }
        FileSink sink(out);
        veko::json::StreamWriter writer(sink);
        veko::Status status = veko::serialize_model(model, writer);
        if (status.ok()) status = writer.finish();
        // Closed before the status is checked, so the file is also closed when serialisation
        // fails.
        std::fclose(out);
        if (!status.ok()) state.SkipWithError(status.error().c_str());
    }
    // The size of the last output; the file is deleted afterwards.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}
BENCHMARK(BM_WriteModelJsonFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The model.json of the generated model in the system's temporary folder (page cache warm after the
// first read).
const std::string& model_json_path() {
    // Runs once, on the first call. A static initialiser cannot report to the benchmark, so any
    // failure aborts. The file stays in place for later reads.
    static const std::string path = [] {
        const auto file = std::filesystem::temp_directory_path() / "veko_bench_model.json";
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr) std::abort();
        FileSink sink(out);
        veko::json::StreamWriter writer(sink);
        if (!veko::serialize_model(million_triangle_model(), writer).ok() || !writer.finish().ok()) std::abort();
        std::fclose(out);
        return file.string();
    }();
    return path;
}

// The process's resident memory now, and its peak since the last reset of the peak, in bytes.
struct Resident {
    size_t now = 0;
    size_t peak = 0;
};
// Tries each line of /proc/self/status against both fields and converts kB to bytes. If the file
// cannot be opened, both values stay 0.
Resident resident_memory() {
    Resident r;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return r;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        size_t kb = 0;
        if (std::sscanf(line, "VmRSS: %zu kB", &kb) == 1) r.now = kb * 1024;
        if (std::sscanf(line, "VmHWM: %zu kB", &kb) == 1) r.peak = kb * 1024;
    }
    std::fclose(status);
    return r;
}
void reset_resident_peak() {
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        // Writing 5 to clear_refs resets the process's peak resident size (VmHWM) to its current
        // resident size. If the file cannot be opened, nothing happens.
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

void BM_ReadModelJson(benchmark::State& state) {
    const std::string& path = model_json_path();
    const auto bytes = std::filesystem::file_size(path);
    double peak_ratio = 0.0;
    double resident_ratio = 0.0;
    double model_mb = 0.0;
    for (auto _ : state) {
        // Opened before the baseline is taken, so the file handle's own allocations are not part
        // of the measurement.
        auto file = veko::open_for_reading(path);
        if (!file.ok()) {
            state.SkipWithError(file.error().c_str());
            break;
        }
        const size_t base = g_live.load();
        // Resetting the peak to the current live bytes makes g_peak − base the read's highest
        // extra heap use.
        g_peak = base;
        reset_resident_peak();
        const size_t resident_base = resident_memory().now;
        auto model = veko::read_model_json(std::move(file).value());
        if (!model.ok()) {
            state.SkipWithError(model.error().c_str());
            break;
        }
        // The bytes still held after the read, which is what the finished Model keeps. Example: a
        // peak 300 MB above base and 100 MB held gives peakOverModel 3.0.
        const size_t held = g_live.load() - base;
        // The ratios come from the last iteration only.
        peak_ratio = static_cast<double>(g_peak.load() - base) / static_cast<double>(held);
        resident_ratio = static_cast<double>(resident_memory().peak - resident_base) / static_cast<double>(held);
        model_mb = static_cast<double>(held) / 1e6;
        if (model->triangles.size() != kTriangles) state.SkipWithError("wrong triangle count");
        state.PauseTiming();
        { auto discard = std::move(model); }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["modelMB"] = model_mb;
    state.counters["peakOverModel"] = peak_ratio;
    state.counters["residentPeakOverModel"] = resident_ratio;
}
BENCHMARK(BM_ReadModelJson)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
