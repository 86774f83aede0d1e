#pragma once
// How the process's allocator treats large blocks, and what a failed allocation does.

namespace veko::platform {

// A worker runs one task and exits, allocating and freeing map-sized buffers (tens to hundreds of MiB) over
// and over. Keeping freed memory in the heap instead of returning it to the system lets the next buffer reuse
// pages that are already mapped, which saves a page fault per 4 KiB; the peak stays what the task needs.
void keep_freed_memory_for_reuse();

// Writes "veko-worker: out of memory" to standard error and aborts.
[[noreturn]] void abort_out_of_memory();

// Makes a failed operator new throw std::bad_alloc on a thread for which `recoverable` (which may be null)
// returns true, where the code that runs is written to catch it and carry on another way, and end the process
// through abort_out_of_memory everywhere else, where nothing is prepared to unwind.
void install_out_of_memory_handler(bool (*recoverable)());

}  // namespace veko::platform
