#pragma once
// The worker's `import` mode, run by worker_main on the main thread.

#include <string>

#include "commands/command_line.hpp"

namespace veko {

// `import` model-file [job-id] output-dir [uv-mode]: prints progress, then one result or error event.
void run_import_command(const CommandLine& args, const std::string& job_id);

}  // namespace veko
