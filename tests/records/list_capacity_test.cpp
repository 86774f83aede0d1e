#include <gtest/gtest.h>

#include "model/list_capacity.hpp"

namespace veko {
namespace {

TEST(ListCapacityPlan, SizesTheListOnceFromItsFirstElements) {
    const size_t sample = ListCapacityPlan::kSample;
    // 1,000,000 elements of 100 bytes after a 1000-byte head.
    ListCapacityPlan plan(1000 + 100'000'000, 1000);
    EXPECT_FALSE(plan.due(0, 0));
    EXPECT_FALSE(plan.due(sample - 1, sample - 1));  // the list grows as usual before the sample is in
    ASSERT_TRUE(plan.due(sample, sample));
    const size_t capacity = plan.capacity_for(sample, 1000 + sample * 100);
    EXPECT_GE(capacity, 1'000'000u);
    EXPECT_LE(capacity, 1'050'000u);
    EXPECT_FALSE(plan.due(sample + 1, capacity));
    // A rest denser than the sample fills it: grown by the new estimate, at least an eighth.
    ASSERT_TRUE(plan.due(capacity, capacity));
    const size_t again = plan.capacity_for(capacity, 1000 + 90'000'000);
    EXPECT_GE(again, capacity + capacity / 8);
}

TEST(ListCapacityPlan, UnknownSizeLeavesTheListAlone) {
    ListCapacityPlan plan(0, 10);
    for (size_t count : {size_t{0}, size_t{1}, ListCapacityPlan::kSample, size_t{1} << 20}) {
        EXPECT_FALSE(plan.due(count, count));
    }
}

}  // namespace
}  // namespace veko
