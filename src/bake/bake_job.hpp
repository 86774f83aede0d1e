#pragma once
// The bake job driver: one job from its options to its result.

#include <cstdint>
#include <functional>
#include <vector>

#include "job/bake_sink.hpp"
#include "job/job_result.hpp"
#include "job/options.hpp"
#include "platform/disks.hpp"
#include "support/result.hpp"

namespace veko {

// The machine facts the pre-checks read; tests replace them.
struct BakeSystem {
    std::function<Result<uint64_t>()> availableMemory;          // bytes of physical memory available
    std::function<std::vector<platform::Disk>()> listDisks;  // mount points with their free bytes
};

// The real machine: MemAvailable and the process's mount points.
BakeSystem machine_bake_system();

// Runs the job: the finished (possibly cancelled) result, or one user-facing message.
Result<JobResult> run_bake(const Options& options, const BakeSink& sink, const BakeSystem& system = machine_bake_system());

}  // namespace veko
