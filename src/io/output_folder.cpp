#include "io/output_folder.hpp"

#include <optional>

#include "platform/directories.hpp"
#include "platform/folder_lock.hpp"

namespace veko {

Result<FileDescriptor> claim_output_folder(const std::string& folder) {
    if (Status made = platform::create_directories(folder); !made) return made.failure();
    Result<std::optional<FileDescriptor>> locked = platform::try_lock_folder(folder.empty() ? "." : folder);
    if (!locked) return locked.failure();
    if (!locked->has_value()) return fail("输出目录正被另一个任务使用");
    return std::move(**locked);
}

}  // namespace veko
