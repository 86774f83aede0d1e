/*
 * Creates the output folder, then locks it for one job and returns the lock's handle. A folder
 * that another job holds becomes a failure.
 */
#include "io/output_folder.hpp"

#include "platform/directories.hpp"

namespace veko {

Result<FileDescriptor> claim_output_folder(const std::string& folder, const platform::FolderLockCall& lock) {
    if (Status made = platform::create_directories(folder); !made) return made.failure();
    // An empty path stands for the working directory, so the lock is taken on ".".
    Result<platform::FolderLock> locked = platform::try_lock_folder(folder.empty() ? "." : folder, lock);
    if (!locked) return locked.failure();
    if (locked->state == platform::FolderLockState::heldElsewhere) return fail("输出目录正被另一个任务使用");
    return std::move(locked->handle);
}

}  // namespace veko
