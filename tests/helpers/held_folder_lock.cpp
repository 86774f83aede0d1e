/*
 * Opens the folder and takes its exclusive flock without waiting; if either step fails it closes
 * what it opened and throws, otherwise the destructor's close releases the lock.
 */
#include "helpers/held_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <stdexcept>

namespace veko::testing {

HeldFolderLock::HeldFolderLock(const std::string& folder)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("cannot lock " + folder);
}

HeldFolderLock::~HeldFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace veko::testing
