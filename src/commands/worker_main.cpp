/*
 * Routes the worker's command line to one mode after setting up the process: crash hooks, ignored
 * broken pipe, freed-memory policy and the out-of-memory handler, in that order. dispatch scans
 * every argument for --gpu-smoke first, then requires each argument to be valid UTF-8, and picks
 * the device list, bake, import or inspect by the argument count and args[1]. Exceptions escaping
 * a mode become internal failures.
 */
#include "commands/worker_main.hpp"

#include <cstring>
#include <exception>
#include <string>

#include "commands/crash_reports.hpp"
#include "job/events.hpp"
#include "job/internal_failure.hpp"
#include "model/atlas_bridge.hpp"
#include "commands/bake_command.hpp"
#include "commands/device_list_command.hpp"
#include "commands/gpu_smoke_command.hpp"
#include "commands/import_command.hpp"
#include "commands/inspect_command.hpp"
#include "platform/allocator_policy.hpp"
#include "platform/stdout_lines.hpp"
#include "support/utf8.hpp"

namespace veko {
namespace {

int dispatch(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gpu-smoke") == 0) return run_gpu_smoke_test();
    }

    CommandLine args;
    args.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (!is_valid_utf8(arg)) internal_failure("argument " + std::to_string(i) + " is not valid UTF-8");
        args.push_back(std::move(arg));
    }
    // Two arguments or fewer, e.g. just the program and one word, list the devices; so each mode
    // has at least args[2].
    if (args.size() <= 2) return print_device_list();

    // The job id is the fourth argument; with exactly three, e.g. `worker inspect job.json`, it is
    // empty.
    const std::string job_id = args.size() >= 4 ? args[3] : std::string();
    const std::string& command = args[1];
    if (command == "bake") {
        run_bake_command(args, job_id);
    } else if (command == "import") {
        run_import_command(args, job_id);
    } else if (command == "inspect") {
        run_inspect_command(args, job_id);
    } else {
        print_error_event(job_id, "未知工作进程命令");
    }
    return 0;
}

}  // namespace

int worker_main(int argc, char** argv) {
    install_crash_hooks(crash_report_dir());
    platform::ignore_broken_pipe_signal();
    platform::keep_freed_memory_for_reuse();
    // Out of memory ends the process, except inside the unwrapper's direct solves, which fall back to their
    // iterations.
    platform::install_out_of_memory_handler(atlas_allocation_failure_recoverable);
    try {
        return dispatch(argc, argv);
    } catch (const std::exception& e) {
        internal_failure(std::string("unexpected exception: ") + e.what());
    } catch (...) {
        internal_failure("unexpected exception");
    }
}

}  // namespace veko
