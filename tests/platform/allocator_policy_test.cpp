// The worker's new-handler: operator new calls it when the system has no memory, and whatever it does is what
// the failed allocation does.
#include <gtest/gtest.h>

#include <new>

#include "platform/allocator_policy.hpp"

namespace veko {
namespace {

thread_local bool t_recoverable = false;
bool recoverable_here() { return t_recoverable; }

class OutOfMemoryHandler : public ::testing::Test {
protected:
    void TearDown() override {
        std::set_new_handler(previous_);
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

}  // namespace
}  // namespace veko
