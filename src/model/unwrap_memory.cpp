#include "model/unwrap_memory.hpp"

#include <atomic>

#include <xatlas.h>

#include "job/numbered_error_line.hpp"
#include "platform/allocator_policy.hpp"

namespace veko {
namespace {

thread_local MaterialUnwrap* t_unwrap = nullptr;

// Set by the import once, before any unwrap, and never freed: a thread may be printing it as the process ends.
std::atomic<NumberedErrorLine*> unwrap_error_line{nullptr};

// Guards the ending against running again on its own thread, should printing the line fail for want of memory.
thread_local bool t_ending = false;

// The out-of-memory ending: on a thread that serves an unwrap, that material's error event; elsewhere it
// returns, and the process aborts.
void end_unwrap_out_of_memory() {
    NumberedErrorLine* line = unwrap_error_line.load();
    const MaterialUnwrap* unwrap = MaterialUnwrap::current();
    if (line == nullptr || unwrap == nullptr || t_ending) return;
    t_ending = true;
    line->print_and_exit(unwrap->material());
}

}  // namespace

MaterialUnwrap::MaterialUnwrap(uint64_t material) : material_(material), outer_(t_unwrap) { t_unwrap = this; }

MaterialUnwrap::~MaterialUnwrap() { t_unwrap = outer_; }

MaterialUnwrap* MaterialUnwrap::current() {
    if (t_unwrap != nullptr) return t_unwrap;
    return static_cast<MaterialUnwrap*>(xatlas::WorkerContext());
}

std::string unwrap_out_of_memory_message(uint64_t material) {
    return std::string(kUnwrapOutOfMemoryHead) + std::to_string(material) + std::string(kUnwrapOutOfMemoryTail);
}

void end_unwraps_out_of_memory_with_event(const std::string& job_id) {
    unwrap_error_line.store(new NumberedErrorLine(job_id, kUnwrapOutOfMemoryHead, kUnwrapOutOfMemoryTail));
    platform::set_out_of_memory_ending(end_unwrap_out_of_memory);
}

}  // namespace veko
