#include "platform/folder_lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

#include "support/os_error.hpp"

namespace veko::platform {
namespace {

// The answers by which a file system says it keeps no such locks: an NFS client emulates flock with
// byte-range locks, which want a descriptor open for writing (a folder's never is: EBADF) or a lock
// manager it may not reach (ENOLCK); others refuse the call itself.
bool means_no_locks(int error) {
    return error == EBADF || error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP ||
           error == ENOSYS;
}

}  // namespace

int flock_without_waiting(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

Result<FolderLock> try_lock_folder(const std::string& path, const FolderLockCall& lock) {
    Result<FileDescriptor> folder = open_file(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!folder) return folder.failure();
    const int error = lock(folder->get());
    if (error == 0) return FolderLock{FolderLockState::taken, std::move(*folder)};
    if (error == EWOULDBLOCK) return FolderLock{FolderLockState::heldElsewhere, {}};
    // Without locks the job runs as every job did before there was one: unguarded.
    if (means_no_locks(error)) return FolderLock{FolderLockState::unsupported, {}};
    return fail(os_error_text(error));
}

}  // namespace veko::platform
