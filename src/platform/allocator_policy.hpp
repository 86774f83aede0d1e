#pragma once
// How the process's allocator treats large blocks.

namespace veko::platform {

// A worker runs one task and exits, allocating and freeing map-sized buffers (tens to hundreds of MiB) over
// and over. Keeping freed memory in the heap instead of returning it to the system lets the next buffer reuse
// pages that are already mapped, which saves a page fault per 4 KiB; the peak stays what the task needs.
void keep_freed_memory_for_reuse();

}  // namespace veko::platform
