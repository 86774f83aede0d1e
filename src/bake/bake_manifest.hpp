#pragma once
// bake-manifest.json and the completed-material rule of a cancelled job.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "job/job_result.hpp"
#include "job/options.hpp"
#include "model/model.hpp"
#include "support/json_value.hpp"

namespace veko {

inline constexpr const char* kManifestFileName = "bake-manifest.json";
inline constexpr const char* kMaterialColorsFileName = "material-colors.json";
inline constexpr const char* kResultFileName = "result.json";

// The materials whose final map kind has been saved.
std::set<uint64_t> collect_completed_materials(const std::vector<MaterialArtifact>& files, const Options& options);

// After a cancel: appends every selected material that is neither completed nor listed yet to
// result.failedMaterials, then (two or more entries) sorts the list and drops repetitions.
void complete_failed_materials(JobResult& result, const Options& options);

// {"file","kind","material"} per saved map, file = the last component of its path.
json::Value manifest_texture_rows(const std::vector<MaterialArtifact>& files);
// {"file","kind"} per job-level file.
json::Value manifest_artifact_rows(const std::vector<Artifact>& artifacts);

// The manifest object (keys in byte order).
json::Value build_bake_manifest(const Model& model, const Options& options, const JobResult& result,
                                float ao_distance, json::Value texture_rows, json::Value artifact_rows);

}  // namespace veko
