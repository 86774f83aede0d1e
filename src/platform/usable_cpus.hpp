#pragma once
// How many CPUs this process may run on.

namespace veko::platform {

// The CPUs of the process's affinity mask (taskset and containers can allow fewer than the machine has);
// the machine's count when the mask cannot be read; at least 1.
unsigned usable_cpu_count();

}  // namespace veko::platform
