/*
 * Checks VEKO_DCHECK in both kinds of build: with VEKO_DEBUG_CHECKS a false condition ends the
 * process, printing its text and location; without it, the condition is never evaluated.
 */
#include <gtest/gtest.h>

#include "support/debug_check.hpp"

namespace veko {
namespace {

#ifdef VEKO_DEBUG_CHECKS
TEST(DebugCheck, DebugBuildStopsAtAFailedCondition) {
    VEKO_DCHECK(1 + 1 == 2);
    EXPECT_DEATH(VEKO_DCHECK(1 + 1 == 3), "debug check failed: 1 \\+ 1 == 3 \\(.*debug_check_test.cpp:[0-9]+\\)");
}
#else
TEST(DebugCheck, OtherBuildsNeverEvaluateTheCondition) {
    int evaluated = 0;
    VEKO_DCHECK(++evaluated == 5);
    EXPECT_EQ(evaluated, 0);
}
#endif

}  // namespace
}  // namespace veko
