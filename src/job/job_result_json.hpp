#pragma once
// JSON forms of the job result records.
//   File form: written straight into a JSON writer, members in declaration order, integer map keys in
//   ascending numeric order, elapsedMs with all its digits (result.json).
//   Value form: an in-memory object whose keys print in byte order (the result event, the bake manifest).
// A path that is not valid UTF-8 fails both forms with "path contains invalid UTF-8 characters"; in the
// value form an elapsedMs beyond 64 bits fails with "number out of range".

#include <string>
#include <vector>

#include "job/job_result.hpp"
#include "support/json_stream.hpp"
#include "support/json_value.hpp"
#include "support/result.hpp"

namespace veko {

// File forms. Nothing is written when a path is refused; write_job_result also returns the sink's first
// failure so far (finish() tells the rest).
Status write_job_result(json::StreamWriter& writer, const JobResult& result);
Status serialize_material_artifact(json::StreamWriter& writer, const MaterialArtifact& artifact);
Status serialize_artifact(json::StreamWriter& writer, const Artifact& artifact);
void serialize_uv_coverage(json::StreamWriter& writer, const UvCoverage& coverage);

// Value forms.
Result<json::Value> serialize_job_result(const JobResult& result);
Result<json::Value> serialize_material_artifact(const MaterialArtifact& artifact);
Result<json::Value> serialize_artifact(const Artifact& artifact);
json::Value serialize_uv_coverage(const UvCoverage& coverage);

// List converters: one array element per entry, in list order; an empty list gives an empty array.
json::Value strings_to_json(const std::vector<std::string>& texts);
json::Value coverage_list_to_json(const std::vector<UvCoverage>& list);

}  // namespace veko
