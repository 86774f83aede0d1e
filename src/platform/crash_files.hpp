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

// Creates the folder and every missing parent; failures are ignored. `path` is NUL-terminated.
void make_directories_quietly(const char* path);

// Opens `path` for writing, created or truncated; -1 on failure.
int create_crash_file(const char* path);

// Writes all bytes, giving up quietly on an error.
void write_bytes(int fd, const char* data, size_t size);

// (Closing: close_file of platform/files.hpp.)

long process_id();

}  // namespace veko::platform
