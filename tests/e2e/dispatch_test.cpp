/*
 * Runs the worker executable through run_worker and checks its exit code, standard output and
 * standard error. An unknown command word exits with 1 and prints one JSON error event; its job id
 * is the third argument, or empty when there is none. Which mode a command line reaches is read
 * from the first output line. An argument that is not valid UTF-8, or a closed standard output,
 * exits with 101.
 */
#include <gtest/gtest.h>

#include "helpers/run_worker.hpp"

namespace veko {
namespace {

using testing::run_worker;

// "Bake" counts as unknown, so command words are case-sensitive; extra words after the job id do
// not change the event.
TEST(Dispatch, UnknownCommandWordsGiveTheErrorEvent) {
    struct Case {
        std::vector<std::string> args;
        const char* job_id;
    };
    const Case cases[] = {
        {{"Bake", "job.json"}, ""},
        {{"Bake", "job.json", "j1"}, "j1"},
        {{"export", "x", "j2", "more", "words"}, "j2"},
        {{"", ""}, ""},
    };
    for (const auto& c : cases) {
        const auto run = run_worker(c.args);
        EXPECT_EQ(run.exit_code, 1);
        // The event's keys come out in the fixed order error, jobId, type.
        EXPECT_EQ(run.out, std::string("{\"error\":\"未知工作进程命令\",\"jobId\":\"") + c.job_id +
                               "\",\"type\":\"error\"}\n");
        EXPECT_EQ(run.err, "");
    }
}

// Which mode a command line reaches, told by the mode's own output line.
TEST(Dispatch, GrammarChoosesTheMode) {
    struct Case {
        std::vector<std::string> args;
        const char* line_start;  // the start of the mode's line on standard output
    };
    // No arguments and a bare "bake" both print the device list. "--gpu-smoke" in any position
    // wins, even beside an unknown word or a byte that is not UTF-8.
    const Case cases[] = {
        {{}, "{\"devices\":["},
        {{"bake"}, "{\"devices\":["},
        {{"--gpu-smoke"}, "{\"gpuMutualHits\":["},
        {{"import", "model.obj", "j", "out", "--gpu-smoke"}, "{\"gpuMutualHits\":["},
        {{"Bake", "--gpu-smoke", "x"}, "{\"gpuMutualHits\":["},
        {{"bake", "\xff", "j", "--gpu-smoke"}, "{\"gpuMutualHits\":["},
    };
    for (const auto& c : cases) {
        const auto run = run_worker(c.args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        // rfind with position 0 returns 0 only when the output begins with the expected text.
        EXPECT_EQ(run.out.rfind(c.line_start, 0), 0u) << run.out;
        EXPECT_EQ(run.lines().size(), 1u);
    }
}

// Unlike the --gpu-smoke case, here the invalid byte reaches a real bake command, and the run ends
// with nothing on standard output.
TEST(Dispatch, InvalidUtf8ArgumentIsAnInternalFailure) {
    const auto run = run_worker({"bake", "job\xff.json", "j"});
    EXPECT_EQ(run.exit_code, 101);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
}

TEST(Dispatch, ClosedStandardOutputIsAnInternalFailure) {
    // With standard output closed, the error event cannot be written; the failure is reported on
    // standard error instead.
    const auto run = run_worker({"nope", "x", "j"}, {.cwd = "", .close_stdout = true});
    EXPECT_EQ(run.exit_code, 101);
    EXPECT_NE(run.err.find("standard output"), std::string::npos);
}

}  // namespace
}  // namespace veko
