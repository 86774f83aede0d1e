#pragma once
// result.json in the job's output folder, rewritten as the bake goes on.

#include "job/job_result.hpp"
#include "job/options.hpp"
#include "support/result.hpp"

namespace veko {

// Writes the file form of `result` to {options.output}/result.json through a temporary sibling.
Status write_result_file(const Options& options, const JobResult& result);

// Appends the artifact of a file now in place and rewrites result.json.
Status record_material_file(const Options& options, JobResult& result, MaterialArtifact artifact);

}  // namespace veko
