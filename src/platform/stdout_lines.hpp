#pragma once
// Whole lines on the process's standard output, shared by every thread.

#include <string_view>

#include "support/result.hpp"

namespace veko::platform {

// Writes `line` (which must end in a line feed) to file descriptor 1 in one piece while the process-wide
// standard-output lock is held. Fails with the system's text when standard output can no longer be written.
Status write_stdout_line(std::string_view line);

// Ends the process with `exit_code` once `line` (ending in a line feed) is written as the last line on standard
// output: claims the end of the process (claim_process_end), then takes the standard-output lock and keeps it, so
// no other thread prints after it. Allocates nothing on the way to the exit. Returns only when standard output
// can no longer be written, with the system's text; the claim and the lock stay held, so the caller ends the
// process another way.
Failure end_with_stdout_line(std::string_view line, int exit_code);

// Makes a closed pipe an error return rather than a signal that ends the process.
void ignore_broken_pipe_signal();

}  // namespace veko::platform
