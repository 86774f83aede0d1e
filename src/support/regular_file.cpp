/*
 * Opens input paths without blocking, classifies what was opened by fstat on the descriptor, and
 * only then reads. open_input returns the descriptor with its size and kind. open_regular_file
 * turns the Directory and Other kinds into failures. read_regular_file reads up to the smaller of
 * a limit and the opened size through read_some, which retries interrupted reads.
 */
#include "support/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/os_error.hpp"
#include "support/path_text.hpp"

namespace veko {

Result<OpenedInput> open_input(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer: the check of what was opened would never come.
    Result<FileDescriptor> file = open_file(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (!file) return file.failure();
    const int fd = file->get();
    OpenedInput opened{std::move(*file), 0, InputKind::Other};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(last_os_error_text());
    opened.size = static_cast<uint64_t>(info.st_size);
    if (S_ISDIR(info.st_mode)) opened.kind = InputKind::Directory;
    // Anything not regular, directories included, is returned with O_NONBLOCK still set; devices,
    // FIFOs and sockets keep the Other kind it started with.
    if (!S_ISREG(info.st_mode)) return opened;
    // Regular files never block, but the readers expect the ordinary blocking descriptor.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(last_os_error_text());
    opened.kind = InputKind::Regular;
    return opened;
}

std::string not_a_regular_file_text(const std::string& path) { return "not a regular file at path " + quoted_path(path); }

Result<RegularFile> open_regular_file(const std::string& path) {
    Result<OpenedInput> opened = open_input(path);
    if (!opened) return opened.failure();
    // A folder fails with the system's own EISDIR text, while every other non-regular kind gets
    // the message that names the path.
    if (opened->kind == InputKind::Directory) return fail(os_error_text(EISDIR));
    if (opened->kind == InputKind::Other) return fail(not_a_regular_file_text(path));
    return RegularFile{std::move(opened->file), opened->size};
}

Result<std::string> read_regular_file(const std::string& path, uint64_t limit) {
    Result<RegularFile> opened = open_regular_file(path);
    if (!opened) return opened.failure();
    limit = std::min(limit, opened->size);
    std::string bytes;
    char chunk[65536];
    while (bytes.size() < limit) {
        const uint64_t want = std::min<uint64_t>(sizeof chunk, limit - bytes.size());
        const Result<size_t> n = read_some(opened->file.get(), chunk, static_cast<size_t>(want));
        if (!n) return n.failure();
        // A read of 0 ends the loop early, so a file that shrank after fstat gives fewer bytes
        // rather than an error.
        if (*n == 0) break;
        bytes.append(chunk, *n);
    }
    return bytes;
}

Result<size_t> read_some(int fd, char* buffer, size_t count) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, count);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return fail(last_os_error_text());
    }
}

}  // namespace veko
