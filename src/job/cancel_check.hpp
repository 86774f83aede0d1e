#pragma once
// The bake's cancel test: the host asks for a stop by creating the cancel file.

#include <string>

namespace veko {

// True when the metadata of the file at cancel_path can be read; any failure to read it means "not cancelled".
bool cancel_requested(const std::string& cancel_path);

}  // namespace veko
