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

namespace {

// The folder and every missing parent, each made private to its owner; failures are ignored (opening the
// folder afterwards tells).
void make_directories_quietly(const char* path) {
    char prefix[PATH_MAX];
    const size_t length = std::strlen(path);
    if (length == 0 || length >= sizeof prefix) return;
    std::memcpy(prefix, path, length + 1);
    if (::mkdir(prefix, 0700) == 0 || errno == EEXIST) return;
    // Some parent is missing: create every prefix in turn, from the root down.
    for (size_t i = 1; i <= length; ++i) {
        if (i < length && prefix[i] != '/') continue;
        const char kept = prefix[i];
        prefix[i] = '\0';
        ::mkdir(prefix, 0700);
        prefix[i] = kept;
    }
}

int open_retrying(const char* path, int flags) {
    int fd;
    do {
        fd = ::open(path, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

int open_crash_folder(const char* path) {
    make_directories_quietly(path);
    // The folder sits in a temporary folder that every user may write to: whoever made it first owns it, and
    // a link there could point the logs anywhere.
    const int fd = open_retrying(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int create_crash_file(int folder_fd, const char* name) {
    struct stat info {};
    if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == ::geteuid()) {
        ::unlinkat(folder_fd, name, 0);
    }
    int fd;
    do {
        fd = ::openat(folder_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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

long thread_id() { return static_cast<long>(::gettid()); }

}  // namespace veko::platform
