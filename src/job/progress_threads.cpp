/*
 * StopFlag keeps one mutex-guarded bool and a condition variable in shared storage, so copies
 * given to the progress threads see the command thread's changes. The import ticker waits for the
 * flag to turn true between lines. The heartbeat waits for it to turn false.
 */
#include "job/progress_threads.hpp"

#include "support/json_value.hpp"

namespace veko {

bool StopFlag::get() const {
    std::lock_guard guard(shared_->lock);
    return shared_->value;
}

void StopFlag::set(bool value) {
    {
        std::lock_guard guard(shared_->lock);
        shared_->value = value;
    }
    // Notified after unlocking, so a woken waiter can take the lock at once.
    shared_->changed.notify_all();
}

bool StopFlag::wait_for(bool wanted, std::chrono::nanoseconds period) const {
    std::unique_lock guard(shared_->lock);
    // The predicate is checked under the lock, so a set made before the wait starts is not missed.
    return shared_->changed.wait_for(guard, period, [&] { return shared_->value == wanted; });
}

void run_import_progress(std::string job_id, StopFlag stop, std::chrono::nanoseconds period, const LineWriter& out) {
    if (stop.get()) return;
    // The line never changes. Made once, it is printed without allocating, so the ticker cannot be the thread that
    // finds memory exhausted while the import's unwrap uses it all.
    json::Object payload;
    payload.emplace("phase", "读取模型几何…");
    payload.emplace("progress", 0.05);
    std::string line;
    // print_event's writer captures the text instead of printing it.
    print_event(job_id, json::Value(std::move(payload)), [&line](std::string_view text) { line = text; });
    int printed = 0;
    for (;;) {
        // Waiting comes first, so the first line appears one period after start. The count check
        // follows each wait, so after 120 lines the thread ends at its next wake-up.
        if (stop.wait_for(true, period)) return;
        if (printed == kImportTickerMaxLines) return;
        ++printed;
        out(line);
        if (stop.get()) return;
    }
}

void run_bake_heartbeat(StopFlag running, std::chrono::nanoseconds tick, const LineWriter& out) {
    uint64_t ticks = 0;
    while (running.get()) {
        // With the default 500 ms tick, 120 ticks make one line per minute.
        if (running.wait_for(false, tick)) return;
        ++ticks;
        if (ticks % kHeartbeatTicksPerLine == 0) {
            json::Object heartbeat;
            heartbeat.emplace("type", "heartbeat");
            out(event_line(json::Value(std::move(heartbeat))));
        }
    }
}

}  // namespace veko
