#pragma once
// The worker's `bake` mode, run by worker_main on the main thread.

#include <string>

#include "commands/command_line.hpp"

namespace veko {

// `bake` job-file [job-id]: prints one result or error event.
void run_bake_command(const CommandLine& args, const std::string& job_id);

}  // namespace veko
