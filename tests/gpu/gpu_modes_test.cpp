/*
 * Runs the worker binary and the device-list command to check what each mode prints, exit codes
 * and stderr included. The smoke mode must print one JSON line of mutual and self hit counts
 * within the rule smoke_counts_pass applies. The device list is checked both over scripted sources
 * and, through the worker, over the processor adapter.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "gpu/scripted_adapters.hpp"
#include "helpers/run_worker.hpp"
#include "commands/device_list_command.hpp"
#include "commands/smoke_rule.hpp"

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
    // A pass needs a mutual count from 32 through 128 inclusive and a self count of exactly 0.
    EXPECT_TRUE(smoke_counts_pass(32, 0));
    EXPECT_TRUE(smoke_counts_pass(128, 0));
    EXPECT_FALSE(smoke_counts_pass(31, 0));
    EXPECT_FALSE(smoke_counts_pass(128, 1));
}

TEST(GpuModes, DeviceListOverScriptedAdapters) {
    struct Case {
        gpu_device::AdapterSource source;
        int exit_code;
        const char* out;
        const char* err;
    };
    // An empty source still exits 0 and prints an empty devices array.
    const Case cases[] = {
        {testing::scripted_source({}), 0, "{\"devices\":[]}\n", ""},
        {testing::scripted_source({{testing::described(u"A", 1)}}, gpu_device::PlatformError{0x80004005u, "Failed.\r\n"}),
         1, "", "Failed. (0x80004005)\n"},
    };
    for (const auto& c : cases) {
        std::string out;
        std::ostringstream err;
        // The sink receives each line with its trailing newline, so out is compared including the
        // newline.
        EXPECT_EQ(print_device_list(c.source, [&](std::string_view line) { out += line; }, err), c.exit_code);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err.str(), c.err);
    }
}

TEST(GpuModes, DeviceListShowsTheProcessor) {
    // With no arguments, or with one that names no mode, the worker prints the device list.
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
