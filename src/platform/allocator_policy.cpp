#include "platform/allocator_policy.hpp"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <unistd.h>

#include "platform/process_end.hpp"

namespace veko::platform {
namespace {

std::atomic<bool (*)()> recoverable_test{nullptr};
std::atomic<void (*)()> out_of_memory_ending{nullptr};

void on_failed_new() {
    if (bool (*recoverable)() = recoverable_test.load(); recoverable != nullptr && recoverable()) {
        throw std::bad_alloc();
    }
    abort_out_of_memory();
}

}  // namespace

void keep_freed_memory_for_reuse() {
    // Large blocks come from the heap rather than from mappings of their own, and the heap's free top is
    // kept (up to the largest threshold mallopt takes).
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

void abort_out_of_memory() {
    if (void (*ending)() = out_of_memory_ending.load(); ending != nullptr) ending();
    claim_process_end();
    static constexpr char kText[] = "veko-worker: out of memory\n";
    [[maybe_unused]] auto written = ::write(2, kText, sizeof kText - 1);
    std::abort();
}

void install_out_of_memory_handler(bool (*recoverable)()) {
    recoverable_test.store(recoverable);
    std::set_new_handler(on_failed_new);
}

void set_out_of_memory_ending(void (*ending)()) { out_of_memory_ending.store(ending); }

}  // namespace veko::platform
