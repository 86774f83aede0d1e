#include "platform/stdout_lines.hpp"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <unistd.h>

#include "support/os_error.hpp"

namespace veko::platform {
namespace {

std::mutex& stdout_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

Status write_stdout_line(std::string_view line) {
    std::lock_guard guard(stdout_lock());
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(last_os_error_text());
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return {};
}

void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace veko::platform
