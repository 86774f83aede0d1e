#include "platform/crash_files.hpp"

#include <cerrno>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veko::platform {

void prepare_backtrace() {
    Backtrace warm_up = capture_backtrace();
    (void)warm_up;
}

Backtrace capture_backtrace() {
    Backtrace trace;
    trace.count = ::backtrace(trace.frames, static_cast<int>(sizeof trace.frames / sizeof trace.frames[0]));
    if (trace.count < 0) trace.count = 0;
    return trace;
}

void write_backtrace(int fd, const Backtrace& trace) {
    if (trace.count > 0) ::backtrace_symbols_fd(trace.frames, trace.count, fd);
}

void make_directories_quietly(const char* path) {
    char prefix[PATH_MAX];
    const size_t length = std::strlen(path);
    if (length == 0 || length >= sizeof prefix) return;
    std::memcpy(prefix, path, length + 1);
    if (::mkdir(prefix, 0777) == 0 || errno == EEXIST) return;
    // Some parent is missing: create every prefix in turn, from the root down.
    for (size_t i = 1; i <= length; ++i) {
        if (i < length && prefix[i] != '/') continue;
        const char kept = prefix[i];
        prefix[i] = '\0';
        ::mkdir(prefix, 0777);
        prefix[i] = kept;
    }
}

int create_crash_file(const char* path) {
    int fd;
    do {
        fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void write_bytes(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        size -= static_cast<size_t>(written);
    }
}

long process_id() { return static_cast<long>(::getpid()); }

}  // namespace veko::platform
