/*
 * Counts the CPUs in the calling thread's affinity mask. It falls back to the machine's thread
 * count, and then to 1.
 */
#include "platform/usable_cpus.hpp"

#include <sched.h>

#include <thread>

namespace veko::platform {

unsigned usable_cpu_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 means the calling thread; a failed call or an empty set falls through to the fallback.
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
    const unsigned machine = std::thread::hardware_concurrency();
    return machine > 0 ? machine : 1;
}

}  // namespace veko::platform
