#pragma once
// Folders.

#include <string>

#include "support/result.hpp"

namespace veko::platform {

// Creates `path` and every missing parent; a folder that exists already is fine. Failure: the system's text
// ("{message} (os error {n})"); the parents created so far stay.
Status create_directories(const std::string& path);

}  // namespace veko::platform
