/*
 * Reports a failed VEKO_DCHECK on standard error, flushing it so the line is written before abort
 * ends the process.
 */
#include "support/debug_check.hpp"

#include <cstdio>
#include <cstdlib>

namespace veko {

void debug_check_failed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "veko-worker: debug check failed: %s (%s:%d)\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace veko
