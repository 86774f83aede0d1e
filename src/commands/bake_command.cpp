// The `bake` mode: job file in, one result or error event out.
#include "bake/bake_job.hpp"
#include "job/events.hpp"
#include "job/job_result_json.hpp"
#include "commands/bake_command.hpp"
#include "job/options_reader.hpp"

namespace veko {

void run_bake_command(const CommandLine& args, const std::string& job_id) {
    auto options = read_job_options_at(args[2]);
    if (!options) print_error_event(job_id, options.error());

    auto result = run_bake(*options, BakeSink{job_id, stdout_writer()});
    if (!result) print_error_event(job_id, result.error());
    auto value = serialize_job_result(*result);
    if (!value) print_error_event(job_id, value.error());
    print_result_event(job_id, std::move(*value));
}

}  // namespace veko
