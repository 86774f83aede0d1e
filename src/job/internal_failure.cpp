/*
 * Ends the process from an unrecoverable state. It claims the process end first, then writes one
 * line to standard error and exits with code 101.
 */
#include "job/internal_failure.hpp"

#include <string>
#include <unistd.h>

#include "platform/process_end.hpp"

namespace veko {

void internal_failure(std::string_view what) {
    platform::claim_process_end();
    std::string text = "veko-worker: internal failure: ";
    text.append(what);
    text += '\n';
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, text.data(), text.size());
    ::_exit(kInternalFailureExitCode);
}

}  // namespace veko
