/*
 * Keeps result.json in the job's output folder in step with the in-memory JobResult, rewriting the
 * whole file each time an artifact is recorded.
 */
#include "bake/result_file.hpp"

#include "bake/bake_manifest.hpp"
#include "support/path_text.hpp"
#include "io/atomic_file.hpp"
#include "job/job_result_json.hpp"

namespace veko {

Status write_result_file(const Options& options, const JobResult& result) {
    return write_json_file(join_path(options.output, kResultFileName),
                           [&](json::StreamWriter& writer) { return write_job_result(writer, result); });
}

Status record_material_file(const Options& options, JobResult& result, MaterialArtifact artifact) {
    // The artifact is appended before writing, so it stays in result.files even when the rewrite
    // fails.
    result.files.push_back(std::move(artifact));
    return write_result_file(options, result);
}

}  // namespace veko
