/*
 * Puts whole lines on descriptor 1 under one process-wide mutex. end_with_stdout_line first takes
 * the process-end claim and then keeps that mutex, so its line is the last one written before
 * _exit.
 */
#include "platform/stdout_lines.hpp"

#include <csignal>
#include <mutex>
#include <utility>
#include <unistd.h>

#include "platform/files.hpp"
#include "platform/process_end.hpp"

namespace veko::platform {
namespace {

std::mutex& stdout_lock() {
    // A function-local static, built on first use, so it exists before any thread writes.
    static std::mutex lock;
    return lock;
}

}  // namespace

Status write_stdout_line(std::string_view line) {
    std::lock_guard guard(stdout_lock());
    return write_all(STDOUT_FILENO, line);
}

Failure end_with_stdout_line(std::string_view line, int exit_code) {
    claim_process_end();
    stdout_lock().lock();  // never unlocked: the process ends with this line
    Status written = write_all(STDOUT_FILENO, line);
    // _exit ends the process at once, without destructors or stdio flushing.
    if (written) ::_exit(exit_code);
    return std::move(written).failure();
}

void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace veko::platform
