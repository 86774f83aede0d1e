#pragma once
// The bake job driver: one job from its options to its result.

#include <cstdint>
#include <functional>
#include <vector>

#include "job/bake_sink.hpp"
#include "job/job_result.hpp"
#include "job/options.hpp"
#include "platform/disks.hpp"
#include "platform/folder_lock.hpp"
#include "support/result.hpp"

namespace veko {

// The machine facts the pre-checks read and the output folder's lock call; tests replace them.
struct BakeSystem {
    std::function<Result<uint64_t>()> availableMemory;          // bytes of physical memory available
    std::function<std::vector<platform::Disk>()> listDisks;  // mount points with their free bytes
    platform::FolderLockCall lockFolder = platform::flock_without_waiting;
};

// The real machine: MemAvailable, the process's mount points and the system's folder lock.
BakeSystem machine_bake_system();

// Runs the job: the finished (possibly cancelled) result, or one user-facing message.
Result<JobResult> run_bake(const Options& options, const BakeSink& sink, const BakeSystem& system = machine_bake_system());

}  // namespace veko
