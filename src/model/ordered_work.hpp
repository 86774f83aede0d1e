#pragma once
// Independent pieces of work computed ahead on a few threads and handed over strictly in order.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

namespace veko {

// Runs produce(i) for i = 0 … count − 1 on up to `threads` threads at once and, on the calling thread in ascending
// i, calls announce(i) and then, once that piece is ready, consume(i, result). The pieces are claimed in
// ascending order, and only while the weights of the claimed but unconsumed ones stay within `weight_budget` (one
// piece is always allowed, however heavy), so a run of heavy pieces is not computed side by side. The calling
// thread produces pieces itself while the one it waits for is not ready; the others are produced by tasks on
// oneTBB's pool (threads − 1 of them), so no thread is started here and the pool's size bounds the work at once.
// consume returns false to stop: nothing after that index is consumed, and no further index is claimed. An
// exception from produce is rethrown by this function when its index comes up. With threads ≤ 1 every piece is
// produced on the calling thread just before it is consumed.
template <class T, class Weight, class Produce, class Announce, class Consume>
void run_ordered(size_t count, unsigned threads, size_t weight_budget, Weight weight, Produce produce, Announce announce,
                 Consume consume) {
    auto run_serially = [&] {
        for (size_t i = 0; i < count; ++i) {
            announce(i);
            if (!consume(i, produce(i))) return;
        }
    };
    if (threads <= 1 || count <= 1) return run_serially();
    struct Slot {
        std::optional<T> result;
        std::exception_ptr error;
        bool done = false;
    };
    std::vector<Slot> slots(count);
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;       // first unclaimed index
    size_t in_flight = 0;  // weight of claimed, unconsumed indices
    bool stop = false;

    // With the lock held: whether the next piece may be claimed now.
    auto claimable = [&] {
        return !stop && next < count && (in_flight == 0 || in_flight + weight(next) <= weight_budget);
    };
    // Claims the next piece and produces it; the lock is held on entry and on return, not while producing.
    auto produce_next = [&](std::unique_lock<std::mutex>& lock) {
        const size_t i = next++;
        in_flight += weight(i);
        lock.unlock();
        Slot slot;
        try {
            // Isolated, so that a pool thread waiting inside produce never picks up another helper task (which
            // would hold this piece back until the whole run stops).
            tbb::this_task_arena::isolate([&] { slot.result.emplace(produce(i)); });
        } catch (...) {
            slot.error = std::current_exception();
        }
        lock.lock();
        slots[i].result = std::move(slot.result);
        slots[i].error = slot.error;
        slots[i].done = true;
        changed.notify_all();
    };
    auto helper = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stop || next >= count || claimable(); });
            if (stop || next >= count) return;
            produce_next(lock);
        }
    };
    tbb::task_group helpers;
    auto finish = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        helpers.wait();
    };
    try {
        const size_t helper_count = std::min<size_t>(threads - 1, count - 1);
        for (size_t h = 0; h < helper_count; ++h) helpers.run(helper);
        for (size_t i = 0; i < count; ++i) {
            announce(i);
            std::optional<T> result;
            {
                std::unique_lock<std::mutex> lock(mutex);
                while (!slots[i].done) {
                    if (claimable()) {
                        produce_next(lock);
                    } else {
                        changed.wait(lock);
                    }
                }
                if (slots[i].error) std::rethrow_exception(slots[i].error);
                result = std::move(slots[i].result);
                slots[i].result.reset();
            }
            const bool go_on = consume(i, std::move(*result));
            {
                std::lock_guard<std::mutex> lock(mutex);
                in_flight -= weight(i);
                if (!go_on) stop = true;
            }
            changed.notify_all();
            if (!go_on) break;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

}  // namespace veko
