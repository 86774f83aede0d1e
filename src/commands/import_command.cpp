// The import command: load a model, prepare its UV sets, write model.json and the preview, answer with the
// import summary. The progress ticker runs beside it until the final event.
#include <tbb/parallel_for.h>

#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "job/events.hpp"
#include "job/internal_failure.hpp"
#include "job/job_result_json.hpp"
#include "commands/import_command.hpp"
#include "io/output_folder.hpp"
#include "job/progress_threads.hpp"
#include "model/import_files.hpp"
#include "model/model_value_json.hpp"
#include "model/model_loading.hpp"
#include "model/unwrap_memory.hpp"
#include "model/uv_check.hpp"
#include "model/uv_prepare.hpp"

namespace veko {
namespace {

void print_import_progress(const std::string& job_id, std::string_view phase, double progress) {
    json::Object payload;
    payload.emplace("phase", phase);
    payload.emplace("progress", progress);
    print_event(job_id, json::Value(std::move(payload)));
}

std::vector<uint64_t> collect_object_ids(const Model& model) {
    std::vector<uint64_t> ids;
    ids.reserve(model.objects.size());
    for (const Named& object : model.objects) ids.push_back(object.id);
    return ids;
}

// The UV sets a material's summary reports: {0} and every set its triangles carry, ascending.
std::vector<uint32_t> reported_sets(const Model& model, uint64_t material) {
    std::set<uint32_t> sets{0};
    for (uint32_t set : collect_material_uv_sets(model, material)) sets.insert(set);
    return {sets.begin(), sets.end()};
}

json::Object material_summary(const Model& model, const Named& material, const ChosenUvSets& chosen,
                              const std::vector<std::pair<uint32_t, UvReport>>& reports) {
    const auto generated = model.generatedChannels.find(material.id);
    json::Array channels;
    for (const auto& [set, report] : reports) {
        json::Object entry = uv_report_to_json(report);
        entry.insert_or_assign("generated", generated != model.generatedChannels.end() && generated->second == set);
        channels.emplace_back(std::move(entry));
    }
    json::Object summary;
    summary.emplace("channels", std::move(channels));
    summary.emplace("id", material.id);
    summary.emplace("name", material.name);
    const auto selected = chosen.find(material.id);
    summary.emplace("selectedChannel", selected == chosen.end() ? 0u : selected->second);
    return summary;
}

// The used materials in model order. The checks of all their sets are independent of each other and run
// side by side; the summaries are put together in order afterwards.
json::Array collect_material_summaries(const Model& model, const ChosenUvSets& chosen, const std::vector<uint64_t>& objects) {
    const std::vector<uint64_t> used = list_used_materials(model);
    const std::set<uint64_t> used_ids(used.begin(), used.end());
    std::vector<const Named*> listed;
    for (const Named& material : model.materials) {
        if (used_ids.contains(material.id)) listed.push_back(&material);
    }
    std::vector<std::vector<std::pair<uint32_t, UvReport>>> reports(listed.size());
    tbb::parallel_for(size_t{0}, listed.size(), [&](size_t m) {
        for (uint32_t set : reported_sets(model, listed[m]->id)) reports[m].emplace_back(set, UvReport{});
    });
    std::vector<std::pair<size_t, size_t>> checks;  // (material, entry) of every report
    for (size_t m = 0; m < listed.size(); ++m) {
        for (size_t k = 0; k < reports[m].size(); ++k) checks.emplace_back(m, k);
    }
    tbb::parallel_for(size_t{0}, checks.size(), [&](size_t c) {
        auto& [set, report] = reports[checks[c].first][checks[c].second];
        report = check_material_uvs(model, listed[checks[c].first]->id, set, objects);
    });
    json::Array summaries;
    for (size_t m = 0; m < listed.size(); ++m) summaries.emplace_back(material_summary(model, *listed[m], chosen, reports[m]));
    return summaries;
}

json::Object import_summary(const Model& model, const ChosenUvSets& chosen, const std::string& mesh_path,
                            json::Object preview) {
    const std::vector<uint64_t> objects = collect_object_ids(model);
    json::Object generated;
    for (const auto& [material, set] : model.generatedChannels) generated.emplace(std::to_string(material), set);

    json::Object summary;
    summary.emplace("materials", collect_material_summaries(model, chosen, objects));
    summary.emplace("bounds", bounds_to_json(model.bounds));
    summary.emplace("degenerateExamples", strings_to_json(model.degenerateExamples));
    summary.emplace("degenerateFaces", model.degenerateFaces);
    summary.emplace("generatedChannels", std::move(generated));
    summary.emplace("meshPath", mesh_path);
    summary.emplace("name", model.name);
    summary.emplace("objects", named_list_to_json(model.objects));
    summary.emplace("preview", std::move(preview));
    summary.emplace("sourceFormat", model.sourceFormat);
    summary.emplace("triangleCount", static_cast<uint64_t>(model.triangles.size()));
    summary.emplace("units", model.units);
    summary.emplace("warnings", strings_to_json(model.warnings));
    return summary;
}

// Loads the model, claims the output folder, prepares the UV sets, writes model.json and the preview as one
// set: the import summary, or the message of the first failure.
Result<json::Object> import_model(const CommandLine& args, const std::string& job_id) {
    print_import_progress(job_id, "读取模型", 0.02);
    Result<Model> loaded = load_model(args[2]);
    if (!loaded) return loaded.failure();
    Model& model = *loaded;
    if (args.size() <= 4) return fail("缺失输出目录");
    const std::string& folder = args[4];
    // Held until the summary is built: no other job writes into the folder meanwhile.
    Result<FileDescriptor> claimed = claim_output_folder(folder);
    if (!claimed) return claimed.failure();
    const std::string_view mode = args.size() > 5 ? std::string_view(args[5]) : kUvModePreserveValid;

    print_import_progress(job_id, "检查并准备 UV", 0.55);
    Result<ChosenUvSets> chosen = prepare_uvs(model, mode, job_id);
    if (!chosen) return chosen.failure();

    Result<ImportFiles> written = write_import_files(model, folder, [&] { print_import_progress(job_id, "生成三维预览", 0.82); });
    if (!written) return written.failure();
    return import_summary(model, *chosen, written->meshPath, std::move(written->preview));
}

}  // namespace

void run_import_command(const CommandLine& args, const std::string& job_id) {
    // Nothing in the output folder is written before the UVs are ready, so an unwrap that runs out of memory can
    // end the import at once, from whichever thread finds it out.
    end_unwraps_out_of_memory_with_event(job_id);
    StopFlag stop(false);
    std::thread ticker;
    try {
        ticker = std::thread([job_id, stop] { run_import_progress(job_id, stop); });
    } catch (const std::system_error& e) {
        internal_failure(std::string("the import progress thread cannot be started: ") + e.what());
    }
    Result<json::Object> outcome = import_model(args, job_id);
    stop.set(true);
    ticker.join();
    if (!outcome) print_error_event(job_id, outcome.error());
    print_result_event(job_id, json::Value(std::move(*outcome)));
}

}  // namespace veko
