#pragma once
// Independent pieces of work computed ahead on a few threads and handed over strictly in order.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace veko {

// Runs produce(i) for i = 0 … count − 1 on up to `threads` helper threads and, on the calling thread in
// ascending i, calls announce(i) and then, once that piece is ready, consume(i, result). Helpers claim indices
// in ascending order, and only while the weights of the claimed but unconsumed ones stay within
// `weight_budget` (one piece is always allowed, however heavy), so a run of heavy pieces is not computed side
// by side. consume returns false to stop: nothing after that index is consumed, and no further index is
// claimed. An exception from produce is rethrown by this function when its index comes up. With threads ≤ 1
// (or when no helper thread starts) every piece is produced on the calling thread just before it is consumed.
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

    auto helper = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] {
                return stop || next >= count || in_flight == 0 || in_flight + weight(next) <= weight_budget;
            });
            if (stop || next >= count) return;
            const size_t i = next++;
            in_flight += weight(i);
            lock.unlock();
            Slot slot;
            try {
                slot.result.emplace(produce(i));
            } catch (...) {
                slot.error = std::current_exception();
            }
            lock.lock();
            slots[i].result = std::move(slot.result);
            slots[i].error = slot.error;
            slots[i].done = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> helpers;
    const size_t helper_count = std::min<size_t>(threads, count);
    helpers.reserve(helper_count);
    auto finish = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& t : helpers) t.join();
    };
    for (size_t h = 0; h < helper_count; ++h) {
        try {
            helpers.emplace_back(helper);
        } catch (const std::system_error&) {
            break;  // run with the helpers that did start
        }
    }
    if (helpers.empty()) return run_serially();
    try {
        for (size_t i = 0; i < count; ++i) {
            announce(i);
            std::optional<T> result;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return slots[i].done; });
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
