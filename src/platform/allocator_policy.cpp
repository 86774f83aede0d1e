#include "platform/allocator_policy.hpp"

#include <climits>
#include <malloc.h>

namespace veko::platform {

void keep_freed_memory_for_reuse() {
    // Large blocks come from the heap rather than from mappings of their own, and the heap's free top is
    // kept (up to the largest threshold mallopt takes).
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

}  // namespace veko::platform
