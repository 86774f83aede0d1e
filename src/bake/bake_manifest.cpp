/*
 * Builds the JSON manifest of a finished bake and completes the failure list of a cancelled one.
 * collect_completed_materials and complete_failed_materials decide, from the files written, which
 * selected materials count as done. The row builders and build_bake_manifest turn the job's files,
 * artifacts, options and model facts into one object. The caller builds the texture and artifact
 * rows first and passes them in by value.
 */
#include "bake/bake_manifest.hpp"

#include <algorithm>

#include "job/job_result_json.hpp"
#include "job/map_kinds.hpp"
#include "model/model_value_json.hpp"
#include "support/path_text.hpp"

namespace veko {
namespace {

// How each map kind encodes its values, written in full into every manifest.
json::Object mesh_map_conventions() {
    // Three fixed entries come first, then one entry per map kind and one per unique variant, each
    // with the text kMapKinds holds for it.
    json::Object conventions{
        {"padding",
         "margin px of exact euclidean nearest-covered dilation; background: ao/thickness constant, curvature 0.5"},
        {"uvAddressing", "repeat; each integer UV tile maps to the same 0-1 texture"},
        {std::string(kUniqueMaskKind),
         "8-bit grayscale; 255 = uniquely mapped source-UV pixel, 0 = shared or uncovered; no dilation"},
    };
    for (const MapKind& kind : kMapKinds) {
        conventions.emplace(std::string(kind.name), kind.convention);
        if (kind.hasUnique) conventions.emplace(unique_kind(kind.name), kind.uniqueConvention);
    }
    return conventions;
}

// JSON keys are strings, so material numbers become decimal text: {3: 1} is written as {"3": 1}.
json::Value channel_map_json(const std::map<uint64_t, uint32_t>& channels) {
    json::Object out;
    for (const auto& [material, set] : channels) out.emplace(std::to_string(material), uint64_t{set});
    return json::Value(std::move(out));
}

json::Value bake_settings(const Model& model, const Options& o, float ao_distance) {
    // Unset options are written as the values used here: strengths and contrasts 1.0, and
    // thicknessSamples equal to samples; aoDistance is the value the caller already resolved.
    return json::Object{
        {"aoContrast", o.aoContrast.value_or(1.0f)},
        {"aoDistance", ao_distance},
        {"aoStrength", o.aoStrength.value_or(1.0f)},
        {"bits", uint64_t{o.bits}},
        {"bounds", bounds_to_json(model.bounds)},
        {"curvatureConcaveStrength", o.curvatureConcaveStrength.value_or(1.0f)},
        {"curvatureConvexStrength", o.curvatureConvexStrength.value_or(1.0f)},
        {"denoise", o.denoise},
        {"distance", o.distance},
        {"margin", uint64_t{o.margin}},
        {"resolution", uint64_t{o.resolution}},
        {"samples", uint64_t{o.samples}},
        {"thicknessContrast", o.thicknessContrast.value_or(1.0f)},
        {"thicknessSamples", uint64_t{o.thicknessSamples.value_or(o.samples)}},
        {"thicknessStrength", o.thicknessStrength.value_or(1.0f)},
        {"units", model.units},
    };
}

}  // namespace

std::set<uint64_t> collect_completed_materials(const std::vector<MaterialArtifact>& files, const Options& options) {
    // A material counts as completed only when it has a file of the kind final_map_kind picks for
    // these options; its other files do not count.
    const std::string_view kind = final_map_kind(options);
    std::set<uint64_t> completed;
    for (const auto& file : files) {
        if (file.kind == kind) completed.insert(file.material);
    }
    return completed;
}

void complete_failed_materials(JobResult& result, const Options& options) {
    const auto completed = collect_completed_materials(result.files, options);
    auto& failed = result.failedMaterials;
    for (const uint64_t m : options.materials) {
        // Skips materials that are already done or already failed.
        if (completed.contains(m) || std::find(failed.begin(), failed.end(), m) != failed.end()) continue;
        failed.push_back(m);
    }
    // Sorts and drops duplicates; e.g. failed {5} with materials {2, 5, 7} and only 2 completed
    // becomes {5, 7}.
    if (failed.size() >= 2) {
        std::sort(failed.begin(), failed.end());
        failed.erase(std::unique(failed.begin(), failed.end()), failed.end());
    }
}

json::Value manifest_texture_rows(const std::vector<MaterialArtifact>& files) {
    json::Array rows;
    rows.reserve(files.size());
    for (const auto& f : files) {
        // Only the file name is kept, not the full path.
        rows.emplace_back(json::Object{{"file", last_path_component(f.path)}, {"kind", f.kind}, {"material", f.material}});
    }
    return json::Value(std::move(rows));
}

json::Value manifest_artifact_rows(const std::vector<Artifact>& artifacts) {
    json::Array rows;
    rows.reserve(artifacts.size());
    for (const auto& a : artifacts) rows.emplace_back(json::Object{{"file", last_path_component(a.path)}, {"kind", a.kind}});
    return json::Value(std::move(rows));
}

json::Value build_bake_manifest(const Model& model, const Options& options, const JobResult& result,
                                float ao_distance, json::Value texture_rows, json::Value artifact_rows) {
    // Channel maps are written twice: the model's generated channels and the channels the options
    // selected.
    return json::Object{
        {"artifacts", std::move(artifact_rows)},
        {"bakeSettings", bake_settings(model, options, ao_distance)},
        {"generatedChannels", channel_map_json(model.generatedChannels)},
        {"meshMapConventions", mesh_map_conventions()},
        {"model", model.name},
        {"selectedChannels", channel_map_json(options.channels)},
        {"sourceFormat", model.sourceFormat},
        {"textures", std::move(texture_rows)},
        {"uvCoverage", coverage_list_to_json(result.uvCoverage)},
    };
}

}  // namespace veko
