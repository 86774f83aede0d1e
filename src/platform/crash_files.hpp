#pragma once
// Steps a crash handler can take while the process is in an unknown state: system calls only, no heap.

#include <cstddef>

namespace veko::platform {

// The calling thread's return addresses, innermost first.
struct Backtrace {
    void* frames[64];
    int count = 0;
};

// Loads what the stack walk needs (the unwinder library), so a later capture in a crash handler
// allocates nothing. Call once at start-up.
void prepare_backtrace();

Backtrace capture_backtrace();

// Writes one line per frame (module, symbol and offset where known, address) to `fd`.
void write_backtrace(int fd, const Backtrace& trace);

// Opens the crash folder, creating it and every missing parent (mode 0700) first when missing. The folder
// must be a real directory, not a symbolic link, owned by the effective user: otherwise, or when it cannot be
// made, -1. `path` is NUL-terminated.
int open_crash_folder(const char* path);

// Creates the file `name` in the folder `folder_fd` for writing, never through a symbolic link: a regular
// file of the effective user left under that name is removed first; anything else there makes it fail.
// -1 on failure.
int create_crash_file(int folder_fd, const char* name);

// Writes all bytes, giving up quietly on an error.
void write_bytes(int fd, const char* data, size_t size);

// (Closing: close_file of platform/files.hpp.)

long process_id();

// The calling thread's id, unique in the system while it runs.
long thread_id();

}  // namespace veko::platform
