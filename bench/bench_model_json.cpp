// model.json of a generated 1M-triangle model: writing throughput on one core.
#include <benchmark/benchmark.h>

#include "generated_model.hpp"
#include "model/model_json_write.hpp"
#include "support/json_stream.hpp"

namespace {

constexpr uint64_t kTriangles = 1000000;

const veko::Model& million_triangle_model() {
    static const veko::Model model = veko::bench::generate_model({kTriangles, 4, 3});
    return model;
}

// Counts the bytes and keeps the memory traffic of a real sink out of the figure.
class CountingSink final : public veko::ByteSink {
public:
    veko::Status write(std::string_view bytes) override {
        total += bytes.size();
        benchmark::DoNotOptimize(bytes.data());
        return {};
    }
    size_t total = 0;
};

void BM_WriteModelJson(benchmark::State& state) {
    const veko::Model& model = million_triangle_model();
    size_t bytes = 0;
    for (auto _ : state) {
        CountingSink sink;
        veko::json::StreamWriter writer(sink);
        veko::Status status = veko::serialize_model(model, writer);
        if (status.ok()) status = writer.finish();
        if (!status.ok()) state.SkipWithError(status.error().c_str());
        bytes = sink.total;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["fileMB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WriteModelJson)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
