#pragma once
// Whole lines on the process's standard output, shared by every thread.

#include <string_view>

#include "support/result.hpp"

namespace veko::platform {

// Writes `line` (which must end in a line feed) to file descriptor 1 in one piece while the process-wide
// standard-output lock is held. Fails with the system's text when standard output can no longer be written.
Status write_stdout_line(std::string_view line);

// Makes a closed pipe an error return rather than a signal that ends the process.
void ignore_broken_pipe_signal();

}  // namespace veko::platform
