// The worker's new-handler: operator new calls it when the system has no memory, and whatever it does is what
// the failed allocation does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <unistd.h>

#include "platform/allocator_policy.hpp"
#include "platform/process_end.hpp"

namespace veko {
namespace {

thread_local bool t_recoverable = false;
bool recoverable_here() { return t_recoverable; }

class OutOfMemoryHandler : public ::testing::Test {
protected:
    void TearDown() override {
        std::set_new_handler(previous_);
        platform::set_out_of_memory_ending(nullptr);
        t_recoverable = false;
    }

private:
    std::new_handler previous_ = std::get_new_handler();
};

TEST_F(OutOfMemoryHandler, ThrowsOnlyWhereTheThreadCanRecover) {
    platform::install_out_of_memory_handler(recoverable_here);
    t_recoverable = true;
    EXPECT_THROW(std::get_new_handler()(), std::bad_alloc);

    t_recoverable = false;
    EXPECT_DEATH(std::get_new_handler()(), "veko-worker: out of memory");

    platform::install_out_of_memory_handler(nullptr);
    t_recoverable = true;
    EXPECT_DEATH(std::get_new_handler()(), "veko-worker: out of memory");
}

// The ending may end the process its own way (the import prints its error event); when it returns, the abort
// follows as without one.
TEST_F(OutOfMemoryHandler, TheEndingComesFirstAndTheAbortWhenItReturns) {
    platform::install_out_of_memory_handler(nullptr);
    platform::set_out_of_memory_ending([] { ::_exit(3); });
    EXPECT_EXIT(std::get_new_handler()(), ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(platform::abort_out_of_memory(), ::testing::ExitedWithCode(3), "");

    platform::set_out_of_memory_ending([] {});
    EXPECT_DEATH(std::get_new_handler()(), "veko-worker: out of memory");
}

// Memory that runs out on one thread while another ends the process: the first waits, and the process ends the
// other thread's way (not by an abort, and without the out-of-memory text).
TEST(ProcessEnd, AThreadThatEndsTheProcessFirstHasItsWay) {
    EXPECT_EXIT(
        {
            std::atomic<bool> claimed{false};
            std::thread ending([&] {
                platform::claim_process_end();
                claimed = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ::_exit(3);
            });
            while (!claimed) std::this_thread::yield();
            platform::abort_out_of_memory();
        },
        ::testing::ExitedWithCode(3), "^$");
}

}  // namespace
}  // namespace veko
