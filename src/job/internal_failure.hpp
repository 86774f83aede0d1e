#pragma once
// Internal failures: states the worker does not expect to reach and does not recover from.

#include <string_view>

namespace veko {

inline constexpr int kInternalFailureExitCode = 101;

// Writes "veko-worker: internal failure: {what}" on standard error and ends the process with exit code 101.
// No event line is printed; lines printed before stay as they are.
[[noreturn]] void internal_failure(std::string_view what);

}  // namespace veko
