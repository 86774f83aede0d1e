#include "support/file_descriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "support/os_error.hpp"
#include "support/path_text.hpp"

namespace veko {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

void FileDescriptor::close() {
    if (fd_ >= 0) {
        // The descriptor is gone after close(2) even when it reports EINTR, so it is never retried.
        ::close(fd_);
        fd_ = -1;
    }
}

Result<FileDescriptor> open_file(const std::string& path, int flags) {
    if (has_nul_byte(path)) return fail(os_error_text(EINVAL));
    int fd;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(last_os_error_text());
    return FileDescriptor(fd);
}

Result<FileDescriptor> open_for_reading(const std::string& path) { return open_file(path, O_RDONLY | O_CLOEXEC); }

}  // namespace veko
