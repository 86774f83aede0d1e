#include "platform/process_end.hpp"

#include <atomic>
#include <sys/types.h>
#include <unistd.h>

namespace veko::platform {
namespace {

// The thread that ends the process; 0 until one claims it. Never cleared.
std::atomic<pid_t> ending_thread{0};

}  // namespace

void claim_process_end() noexcept {
    const pid_t self = ::gettid();
    pid_t holder = 0;
    if (ending_thread.compare_exchange_strong(holder, self) || holder == self) return;
    for (;;) ::pause();
}

}  // namespace veko::platform
