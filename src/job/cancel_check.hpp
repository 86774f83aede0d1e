#pragma once
// The bake's cancel test: the host asks for a stop by creating the cancel file.

#include <functional>
#include <string>

namespace veko {

// True when the metadata of the file at cancel_path can be read; any failure to read it means "not cancelled".
bool cancel_requested(const std::string& cancel_path);

// Asked by a long pass between its steps; true ends the pass with "任务已取消". An empty test never cancels.
using CancelTest = std::function<bool()>;

// The test of the job's cancel file at cancel_path.
CancelTest cancel_file_test(std::string cancel_path);

}  // namespace veko
