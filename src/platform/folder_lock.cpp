#include "platform/folder_lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

#include "support/os_error.hpp"

namespace veko::platform {

Result<std::optional<FileDescriptor>> try_lock_folder(const std::string& path) {
    Result<FileDescriptor> folder = open_file(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!folder) return folder.failure();
    int locked;
    do {
        locked = ::flock(folder->get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) return std::optional<FileDescriptor>(std::move(*folder));
    if (errno == EWOULDBLOCK) return std::optional<FileDescriptor>();
    return fail(last_os_error_text());
}

}  // namespace veko::platform
