#pragma once
// The output folder of an import or a bake, claimed by one job at a time so two jobs never mix their files.

#include <string>

#include "platform/folder_lock.hpp"
#include "support/file_descriptor.hpp"
#include "support/result.hpp"

namespace veko {

// Creates `folder` with its missing parents (an empty text is the working directory), then takes its lock
// through `lock`. The returned handle holds the lock until it is closed. A folder that another job holds
// fails with "输出目录正被另一个任务使用"; on a file system that cannot lock the folder the handle is empty
// and the job runs unguarded; other failures give the system's text.
Result<FileDescriptor> claim_output_folder(const std::string& folder,
                                           const platform::FolderLockCall& lock = platform::flock_without_waiting);

}  // namespace veko
