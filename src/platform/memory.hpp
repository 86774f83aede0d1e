#pragma once
// The physical memory that the system can still hand out.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "support/result.hpp"

namespace veko::platform {

// MemAvailable of /proc/meminfo, in bytes.
Result<uint64_t> available_physical_memory();

// Where a memory check takes its figure from; tests pass a fixed one.
using AvailableMemorySource = std::function<Result<uint64_t>()>;

// The MemAvailable line of a /proc/meminfo text ("MemAvailable:   123 kB"), in bytes; none when absent or
// malformed.
std::optional<uint64_t> parse_mem_available(std::string_view meminfo);
// The same for any "{key}:" line (MemTotal, MemFree, ...).
std::optional<uint64_t> parse_meminfo_bytes(std::string_view meminfo, std::string_view key);

}  // namespace veko::platform
