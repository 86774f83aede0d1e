#pragma once
// The machine's available physical memory.

#include <cstdint>
#include <functional>

#include "support/result.hpp"

namespace veko::platform {

// Bytes of physical memory available to new allocations: MemAvailable of /proc/meminfo.
Result<uint64_t> available_physical_memory();

// Where a memory check takes its figure from; tests pass a fixed one.
using AvailableMemorySource = std::function<Result<uint64_t>()>;

}  // namespace veko::platform
