#pragma once
// Another job's hold on an output folder, taken by the test process itself.

#include <string>

namespace veko::testing {

// Opens the folder and takes its exclusive advisory lock (flock); both go when the value does.
class HeldFolderLock {
public:
    explicit HeldFolderLock(const std::string& folder);
    ~HeldFolderLock();
    HeldFolderLock(const HeldFolderLock&) = delete;
    HeldFolderLock& operator=(const HeldFolderLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace veko::testing
