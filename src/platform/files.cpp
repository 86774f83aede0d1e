/*
 * Thin POSIX wrappers. They fit together as follows: create a new file, write all of it, flush it,
 * rename it over the target, then flush the folder so the new name lasts. Failures carry the
 * system's text, except create_new_file, which returns the raw errno.
 */
#include "platform/files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <vector>

#include "support/os_error.hpp"

namespace veko::platform {

NewFile create_new_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    // The raw errno lets a caller tell EEXIST, a name already taken, from other failures.
    if (fd < 0) return NewFile{-1, errno};
    return NewFile{fd, 0};
}

Status write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // A short write advances the pointer, and the loop writes the rest.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(last_os_error_text());
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return {};
}

Status flush_to_disk(int fd) {
    // fsync is retried only when a signal interrupts it.
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return fail(last_os_error_text());
    }
    return {};
}

Status replace_file(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return fail(last_os_error_text());
    return {};
}

Status flush_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(last_os_error_text());
    // The descriptor is closed whether or not the flush succeeded, and the flush's status is kept.
    Status status = flush_to_disk(fd);
    ::close(fd);
    return status;
}

void remove_file_quietly(const std::string& path) { ::unlink(path.c_str()); }

void close_file(int fd) {
    if (fd >= 0) ::close(fd);
}

Result<std::string> current_directory() {
    std::vector<char> buffer(4096);
    // The buffer doubles on ERANGE (4096, 8192, …) until the path fits.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return fail(last_os_error_text());
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

}  // namespace veko::platform
