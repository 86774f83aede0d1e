#include <gtest/gtest.h>

#include <regex>

#include "helpers/run_worker.hpp"
#include "main/smoke_rule.hpp"

namespace veko {
namespace {

using testing::run_worker;

TEST(GpuModes, SmokeTestPassesOnTheProcessor) {
    const auto run = run_worker({"--gpu-smoke"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(run.out, match, std::regex("\\{\"gpuMutualHits\":\\[(\\d+)\\],\"gpuSelfHits\":\\[0\\]\\}\n")))
        << run.out;
    const int mutual = std::stoi(match[1].str());
    EXPECT_GE(mutual, 32);
    EXPECT_LE(mutual, 128);
}

TEST(GpuModes, SmokeRule) {
    EXPECT_TRUE(smoke_counts_pass(32, 0));
    EXPECT_TRUE(smoke_counts_pass(128, 0));
    EXPECT_FALSE(smoke_counts_pass(31, 0));
    EXPECT_FALSE(smoke_counts_pass(128, 1));
}

TEST(GpuModes, DeviceListShowsTheProcessor) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"anything"}}) {
        const auto run = run_worker(args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        ASSERT_EQ(run.lines().size(), 1u) << run.out;
        EXPECT_TRUE(std::regex_match(
            run.out, std::regex("\\{\"devices\":\\[\\{\"availableBytes\":\\d+,\"budgetBytes\":\\d+,\"dedicatedBytes\":\\d+,"
                                "\"displayName\":\"[^\"]+ · \\d+\\.\\d GiB\",\"index\":0,\"luid\":\"00000000:00000001\","
                                "\"name\":\"[^\"]+\",\"reason\":\"\",\"supported\":true,\"vendor\":\\d+\\}\\]\\}\n")))
            << run.out;
    }
}

}  // namespace
}  // namespace veko
