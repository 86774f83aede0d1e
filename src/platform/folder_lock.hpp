#pragma once
// Advisory locks on folders: among the processes that ask, one holder at a time.

#include <optional>
#include <string>

#include "support/file_descriptor.hpp"
#include "support/result.hpp"

namespace veko::platform {

// Opens the folder `path` and takes its exclusive lock without waiting. The lock lasts while the returned
// handle stays open (it goes with the process when that ends in any way). Nothing when another holder has
// it; failure: the system's text.
Result<std::optional<FileDescriptor>> try_lock_folder(const std::string& path);

}  // namespace veko::platform
