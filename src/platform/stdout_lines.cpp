#include "platform/stdout_lines.hpp"

#include <csignal>
#include <mutex>
#include <unistd.h>

#include "platform/files.hpp"

namespace veko::platform {
namespace {

std::mutex& stdout_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

Status write_stdout_line(std::string_view line) {
    std::lock_guard guard(stdout_lock());
    return write_all(STDOUT_FILENO, line);
}

void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace veko::platform
