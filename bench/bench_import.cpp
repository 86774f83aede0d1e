// The import stages on a generated model of about 1M triangles with valid UVs: OBJ load (pre-scan and
// reader), the UV check of every material, model.json, the preview; and an xatlas unwrap of a closed
// 100k-triangle material.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "generated_model.hpp"
#include "unwrap_timing.hpp"
#include "io/atomic_file.hpp"
#include "model/model_json_write.hpp"
#include "model/model_loading.hpp"
#include "model/preview_writer.hpp"
#include "model/uv_check.hpp"
#include "model/uv_generate.hpp"
#include "model/uv_prepare.hpp"
#include "shapes/torus.hpp"

namespace {

using namespace veko;

// A folder under the system's temporary directory holding the generated OBJ and MTL, made once.
struct ImportInput {
    std::string folder;
    std::string obj_path;
    uint64_t obj_bytes = 0;
    // Loaded once in the constructor, so the JSON, preview and UV-check benchmarks share it
    // without timing the load.
    Model model;  // the loaded model, for the stages after loading

    // Writes the OBJ and its MTL into a fresh mkdtemp folder, then loads the OBJ once; the MTL
    // must carry the name the OBJ text refers to, generated.mtl, and sit beside it.
    ImportInput() {
        std::string pattern = (std::filesystem::temp_directory_path() / "veko-bench-import-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        const bench::GeneratedShape shape;
        const auto patches = bench::generate_patches(shape);
        obj_path = folder + "/generated.obj";
        const std::string text = bench::generated_obj_text(patches, "generated.mtl");
        obj_bytes = text.size();
        std::ofstream(obj_path, std::ios::binary) << text;
        std::ofstream(folder + "/generated.mtl", std::ios::binary) << bench::generated_mtl_text(shape.materials);
        Result<Model> loaded = load_model(obj_path);
        // Later benchmarks need the loaded model, so a failed load aborts the program.
        if (!loaded) std::abort();
        model = std::move(*loaded);
    }
    // Removes the folder and everything the benchmarks wrote into it.
    ~ImportInput() { std::filesystem::remove_all(folder); }
};

ImportInput& input() {
    // Function-local static: built by the first benchmark that asks for it, destroyed at program
    // exit.
    static ImportInput instance;
    return instance;
}

void BM_LoadObj(benchmark::State& state) {
    ImportInput& in = input();
    for (auto _ : state) {
        Result<Model> model = load_model(in.obj_path);
        if (!model) state.SkipWithError(model.error().c_str());
        benchmark::DoNotOptimize(model);
    }
    // Bytes processed count the OBJ text once per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.obj_bytes));
    state.counters["triangles"] = static_cast<double>(in.model.triangles.size());
}
BENCHMARK(BM_LoadObj)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

void BM_UvCheckAllMaterials(benchmark::State& state) {
    const Model& model = input().model;
    std::vector<uint64_t> objects;
    // Collects every object id in the model, passed to each check.
    for (const Named& object : model.objects) objects.push_back(object.id);
    for (auto _ : state) {
        // One check per used material per iteration; invalid UVs flag the run as an error, since
        // the generated UVs should pass.
        for (uint64_t material : list_used_materials(model)) {
            UvReport report = check_material_uvs(model, material, 0, objects);
            if (!report.valid) state.SkipWithError("generated UVs should be valid");
            benchmark::DoNotOptimize(report);
        }
    }
}
BENCHMARK(BM_UvCheckAllMaterials)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

void BM_WriteModelJson(benchmark::State& state) {
    ImportInput& in = input();
    const std::string target = in.folder + "/model.json";
    for (auto _ : state) {
        // The lambda streams the model into the writer through serialize_model; each iteration
        // rewrites the same model.json.
        Status status = write_json_file(target, [&](json::StreamWriter& writer) { return serialize_model(in.model, writer); });
        if (!status) state.SkipWithError(status.error().c_str());
    }
    // Uses the size of the last file written, as every iteration writes the same model.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(target)));
}
BENCHMARK(BM_WriteModelJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

void BM_WritePreview(benchmark::State& state) {
    ImportInput& in = input();
    for (auto _ : state) {
        Result<json::Object> summary = write_preview(in.model, in.folder);
        if (!summary) state.SkipWithError(summary.error().c_str());
    }
    // write_preview leaves preview.bin in the folder; its size sets the bytes per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(in.folder + "/preview.bin")));
}
BENCHMARK(BM_WritePreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

void BM_Unwrap100k(benchmark::State& state) {
    bench::unwrap_material_zero(state, shapes::torus_model(250, 200));  // 100,000 triangles
}
// One unwrap per repetition, three repetitions, timed on the wall clock.
BENCHMARK(BM_Unwrap100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
