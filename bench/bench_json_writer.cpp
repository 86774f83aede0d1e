// Throughput of the compact JSON writer on a number-heavy object, and of the streaming record writer.
#include <benchmark/benchmark.h>

#include <random>

#include "support/json_stream.hpp"
#include "support/json_write.hpp"

namespace {

// 20 000 rows from fixed seed 7 mixing number kinds: integer id, double x, float y, a tiny double
// z (under 1e-5 in magnitude) and a full 64-bit count.
veko::json::Value number_heavy_object() {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> coordinate(-100.0, 100.0);
    veko::json::Array rows;
    for (int i = 0; i < 20000; ++i) {
        veko::json::Object row;
        row.emplace("id", static_cast<uint64_t>(i));
        row.emplace("x", coordinate(rng));
        row.emplace("y", static_cast<float>(coordinate(rng)));
        row.emplace("z", coordinate(rng) * 1e-7);
        row.emplace("count", rng());
        rows.emplace_back(std::move(row));
    }
    return veko::json::Value(veko::json::Object{{"rows", veko::json::Value(std::move(rows))}});
}

// The value is built before timing; out is cleared each iteration but keeps its capacity, so
// appends do not reallocate after the first pass.
void BM_CompactWriter(benchmark::State& state) {
    const auto value = number_heavy_object();
    std::string out;
    for (auto _ : state) {
        out.clear();
        veko::json::append_compact(out, value);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_CompactWriter)->Unit(benchmark::kMillisecond);

// Discards the bytes and only counts them, so the stream benchmark times formatting, not storage.
class NullSink final : public veko::ByteSink {
public:
    veko::Status write(std::string_view bytes) override {
        total += bytes.size();
        return {};
    }
    size_t total = 0;
};

void BM_StreamWriterFloats(benchmark::State& state) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    // 900 000 floats written as 300 000 arrays of three; the size is a multiple of 3, so values[i
    // + 2] stays in range.
    std::vector<float> values(900000);
    for (auto& v : values) v = coordinate(rng);
    size_t bytes = 0;
    for (auto _ : state) {
        NullSink sink;
        veko::json::StreamWriter writer(sink);
        writer.begin_array();
        for (size_t i = 0; i < values.size(); i += 3) {
            writer.begin_array();
            writer.f32(values[i]);
            writer.f32(values[i + 1]);
            writer.f32(values[i + 2]);
            writer.end_array();
        }
        writer.end_array();
        benchmark::DoNotOptimize(writer.finish().ok());
        // Bytes processed use the count from the last iteration, which is the same every time.
        bytes = sink.total;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_StreamWriterFloats)->Unit(benchmark::kMillisecond);

}  // namespace
