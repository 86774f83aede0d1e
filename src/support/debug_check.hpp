#pragma once
// VEKO_DCHECK(condition): a precondition that callers guarantee and the code relies on, such as a bound on a
// batch or a line length. Debug builds (VEKO_DEBUG_CHECKS, set by CMake for CMAKE_BUILD_TYPE=Debug) test it
// and stop the process with the condition and its place when it fails; other builds compile it away without
// evaluating it, so it may sit on the hottest paths.

namespace veko {

// Writes "veko-worker: debug check failed: {condition} ({file}:{line})" to standard error and aborts.
[[noreturn]] void debug_check_failed(const char* condition, const char* file, int line);

}  // namespace veko

#ifdef VEKO_DEBUG_CHECKS
#define VEKO_DCHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::veko::debug_check_failed(#condition, __FILE__, __LINE__))
#else
#define VEKO_DCHECK(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#endif
