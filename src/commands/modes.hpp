#pragma once
// The worker's modes, each run by worker_main on the main thread.

#include <string>
#include <vector>

namespace veko {

using CommandLine = std::vector<std::string>;

// `bake` job-file [job-id]: prints one result or error event.
void run_bake_command(const CommandLine& args, const std::string& job_id);
// `import` model-file [job-id] output-dir [uv-mode]: prints progress, then one result or error event.
void run_import_command(const CommandLine& args, const std::string& job_id);
// `inspect` job-file [job-id]: prints one result or error event.
void run_inspect_command(const CommandLine& args, const std::string& job_id);
// The adapter list line; returns the exit code.
int print_device_list();
// The two-triangle self-test; returns the exit code.
int run_gpu_smoke_test();

}  // namespace veko
