/*
 * Checkpoint asks the cancel callback at most once a millisecond and the progress callback once
 * 500 ms have passed. SharedCheckpoint lets many workers use one Checkpoint: only the worker that
 * wins its mutex reaches it. A failure is latched in stopped_, so every later call fails at once.
 */
#include "bake/raster_checkpoint.hpp"

namespace veko {
namespace raster {

Checkpoint::Checkpoint(const RasterCallbacks& callbacks) : callbacks_(callbacks) {}

void Checkpoint::start() {
    last_event_ = std::chrono::steady_clock::now();
    emit();
}

Status Checkpoint::run() {
    const auto now = std::chrono::steady_clock::now();
    // The first call always asks, since cancel_tested_ starts false and last_cancel_test_ holds no
    // real time yet.
    if (!cancel_tested_ || now - last_cancel_test_ >= std::chrono::milliseconds(1)) {
        cancel_tested_ = true;
        last_cancel_test_ = now;
        if (callbacks_.cancelled && callbacks_.cancelled()) return fail("任务已取消");
    }
    if (std::chrono::duration_cast<std::chrono::milliseconds>(now - last_event_).count() >= 500) {
        last_event_ = now;
        emit();
    }
    return {};
}

void Checkpoint::emit() {
    if (callbacks_.progress) callbacks_.progress();
}

Status SharedCheckpoint::run() {
    if (stopped()) return fail("任务已取消");
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    // Relaxed order is enough here: a stale next_due_ only lets a worker on to try_to_lock, and
    // the mutex decides who goes on.
    if (now < next_due_.load(std::memory_order_relaxed)) return {};
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return {};  // another worker is at the inner checkpoint right now
    // The next due time is set before the inner run, so workers arriving meanwhile return on the
    // clock test alone.
    next_due_.store(now + 1'000'000, std::memory_order_relaxed);
    if (auto status = inner_.run(); !status) {
        stopped_.store(true, std::memory_order_relaxed);
        return status;
    }
    return {};
}

}  // namespace raster

}  // namespace veko
