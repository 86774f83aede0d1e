#pragma once
// Times the unwrap of material 0 of a model, each iteration on a fresh copy (the copy is not timed).
#include <benchmark/benchmark.h>

#include "model/model.hpp"
#include "model/uv_generate.hpp"

namespace veko::bench {

inline void unwrap_material_zero(benchmark::State& state, const Model& source) {
    for (auto _ : state) {
        state.PauseTiming();
        Model model = source;
        state.ResumeTiming();
        Result<uint32_t> set = generate_material_uvs(model, 0);
        if (!set || !model.warnings.empty()) state.SkipWithError("the unwrapper fell back or failed");
    }
    state.counters["triangles"] = static_cast<double>(source.triangles.size());
}

}  // namespace veko::bench
