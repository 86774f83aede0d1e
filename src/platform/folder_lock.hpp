#pragma once
// Advisory locks on folders: among the processes that ask, one holder at a time.

#include <functional>
#include <string>

#include "support/file_descriptor.hpp"
#include "support/result.hpp"

namespace veko::platform {

// Takes the exclusive lock of an open folder without waiting: 0, or the system's error number.
using FolderLockCall = std::function<int(int fd)>;

// The system's own call (flock), retried when a signal interrupts it.
int flock_without_waiting(int fd);

// How a request for a folder's lock ended.
enum class FolderLockState {
    taken,          // this process holds it
    heldElsewhere,  // another holder has it
    unsupported,    // the folder's file system cannot lock it (network and some FUSE file systems)
};

struct FolderLock {
    FolderLockState state = FolderLockState::unsupported;
    FileDescriptor handle;  // open only when taken: the lock lasts while it stays open
};

// Opens the folder `path` and asks for its exclusive lock through `lock` without waiting. A taken lock goes
// with the process when that ends in any way. Failure: the system's text, for an error that does not just
// say the file system cannot lock (a folder that cannot be opened, a failing disk).
Result<FolderLock> try_lock_folder(const std::string& path, const FolderLockCall& lock = flock_without_waiting);

}  // namespace veko::platform
