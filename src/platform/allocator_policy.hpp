#pragma once
// How the process's allocator treats large blocks, and what a failed allocation does.

namespace veko::platform {

// A worker runs one task and exits, allocating and freeing map-sized buffers (tens to hundreds of MiB) over
// and over. Keeping freed memory in the heap instead of returning it to the system lets the next buffer reuse
// pages that are already mapped, which saves a page fault per 4 KiB; the peak stays what the task needs.
void keep_freed_memory_for_reuse();

// Ends the process because memory ran out on the calling thread, which cannot recover. The out-of-memory ending
// (set_out_of_memory_ending) runs first and may end the process its own way; when it returns, or there is none,
// "veko-worker: out of memory" is written to standard error and the process aborts. Either way the end is
// claimed first (platform/process_end.hpp): when another thread is already ending the process, the calling
// thread sleeps until it has.
[[noreturn]] void abort_out_of_memory();

// Makes a failed operator new throw std::bad_alloc on a thread for which `recoverable` (which may be null)
// returns true, where the code that runs is written to catch it and carry on another way, and end the process
// through abort_out_of_memory everywhere else, where nothing is prepared to unwind.
void install_out_of_memory_handler(bool (*recoverable)());

// The process-wide function abort_out_of_memory runs first (null: none). It runs on the thread that ran out,
// must not allocate, and either ends the process (claiming the end first) or returns.
void set_out_of_memory_ending(void (*ending)());

}  // namespace veko::platform
