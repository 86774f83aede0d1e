#include "platform/process_end.hpp"

#include <atomic>
#include <unistd.h>

#include "platform/crash_files.hpp"

namespace veko::platform {
namespace {

// The thread that ends the process; 0 until one claims it. Never cleared.
std::atomic<long> ending_thread{0};

}  // namespace

void claim_process_end() noexcept {
    const long self = thread_id();
    long holder = 0;
    if (ending_thread.compare_exchange_strong(holder, self) || holder == self) return;
    for (;;) ::pause();
}

}  // namespace veko::platform
