#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <tbb/task_arena.h>

#include "model/ordered_work.hpp"

namespace veko {
namespace {

// Pieces finish out of order (later ones sooner); the calling thread must still see them in order, with each
// announcement before its result, never more claimed weight than the budget (one heavy piece alone excepted),
// nothing after a stop, and a producer's exception at its own turn.
TEST(OrderedWork, HandsOverInOrderWithinTheBudget) {
    struct Case {
        const char* name;
        unsigned threads;
        size_t count;
        size_t budget;
        size_t heavy_every;  // every n-th piece weighs 10 (others 1); 0: none
        int stop_after;      // consume returns false for this index; -1: never
        int throw_at;        // produce throws for this index; -1: never
    };
    const Case cases[] = {
        {"serial", 1, 20, 100, 0, -1, -1},
        {"parallel", 4, 60, 100, 0, -1, -1},
        {"tight budget", 4, 40, 3, 5, -1, -1},
        {"heavy alone", 3, 30, 5, 3, -1, -1},
        {"stop", 4, 50, 100, 0, 17, -1},
        {"serial stop", 1, 10, 100, 0, 3, -1},
        {"throw", 4, 50, 100, 0, -1, 23},
    };
    for (const Case& c : cases) {
        auto weight = [&](size_t i) -> size_t { return c.heavy_every && i % c.heavy_every == 0 ? 10 : 1; };
        std::atomic<size_t> claimed_weight{0}, largest_claimed{0};
        std::vector<std::string> seen;
        bool threw = false;
        try {
            run_ordered<size_t>(
                c.count, c.threads, c.budget, weight,
                [&](size_t i) {
                    const size_t now = claimed_weight += weight(i);
                    size_t before = largest_claimed.load();
                    while (now > before && !largest_claimed.compare_exchange_weak(before, now)) {
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(200 * ((c.count - i) % 7)));
                    if (static_cast<int>(i) == c.throw_at) throw std::runtime_error("piece " + std::to_string(i));
                    return i * i;
                },
                [&](size_t i) { seen.push_back("announce " + std::to_string(i)); },
                [&](size_t i, size_t result) {
                    EXPECT_EQ(result, i * i) << c.name;
                    claimed_weight -= weight(i);
                    seen.push_back("consume " + std::to_string(i));
                    return static_cast<int>(i) != c.stop_after;
                });
        } catch (const std::runtime_error& e) {
            threw = true;
            EXPECT_EQ(std::string(e.what()), "piece " + std::to_string(c.throw_at)) << c.name;
        }
        EXPECT_EQ(threw, c.throw_at >= 0) << c.name;
        size_t last = c.count - 1;
        if (c.stop_after >= 0) last = static_cast<size_t>(c.stop_after);
        std::vector<std::string> expected;
        for (size_t i = 0; i <= last; ++i) {
            expected.push_back("announce " + std::to_string(i));
            if (c.throw_at >= 0 && i == static_cast<size_t>(c.throw_at)) break;
            expected.push_back("consume " + std::to_string(i));
        }
        EXPECT_EQ(seen, expected) << c.name;
        const size_t allowed = std::max<size_t>(c.budget, c.heavy_every ? 10 : 1);
        EXPECT_LE(largest_claimed.load(), allowed) << c.name;
    }
}

// The pieces are produced on oneTBB's pool and by the calling thread: with no pool thread to spare (an arena of
// one, whose only slot the caller holds), the caller produces every piece itself instead of waiting for ever.
TEST(OrderedWork, CallerProducesWhenThePoolHasNoThreadToSpare) {
    tbb::task_arena single(1);
    std::vector<size_t> consumed;
    single.execute([&] {
        run_ordered<size_t>(
            20, 4, 100, [](size_t) -> size_t { return 1; }, [](size_t i) { return 2 * i; }, [](size_t) {},
            [&](size_t i, size_t result) {
                EXPECT_EQ(result, 2 * i);
                consumed.push_back(i);
                return true;
            });
    });
    std::vector<size_t> expected(20);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    EXPECT_EQ(consumed, expected);
}

}  // namespace
}  // namespace veko
