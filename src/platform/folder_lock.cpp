#include "platform/folder_lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

#include "support/os_error.hpp"
#include "support/path_text.hpp"

namespace veko::platform {

Result<std::optional<FileDescriptor>> try_lock_folder(const std::string& path) {
    if (has_nul_byte(path)) return fail(os_error_text(EINVAL));
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(last_os_error_text());
    FileDescriptor folder(fd);
    int locked;
    do {
        locked = ::flock(folder.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) return std::optional<FileDescriptor>(std::move(folder));
    if (errno == EWOULDBLOCK) return std::optional<FileDescriptor>();
    return fail(last_os_error_text());
}

}  // namespace veko::platform
