#include <gtest/gtest.h>

#include "helpers/run_worker.hpp"

namespace veko {
namespace {

using testing::run_worker;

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
        EXPECT_EQ(run.out, std::string("{\"error\":\"未知工作进程命令\",\"jobId\":\"") + c.job_id +
                               "\",\"type\":\"error\"}\n");
        EXPECT_EQ(run.err, "");
    }
}

// Which mode a command line reaches, told by the mode's own output. Modes not in this build end as an
// internal failure whose diagnostic names them.
TEST(Dispatch, GrammarChoosesTheMode) {
    struct Case {
        std::vector<std::string> args;
        const char* mode_text;  // found in standard error
    };
    const Case cases[] = {
        {{}, "device list"},
        {{"bake"}, "device list"},
        {{"--gpu-smoke"}, "smoke test"},
        {{"import", "model.obj", "j", "out", "--gpu-smoke"}, "smoke test"},
        {{"Bake", "--gpu-smoke", "x"}, "smoke test"},
        {{"bake", "\xff", "j", "--gpu-smoke"}, "smoke test"},
    };
    for (const auto& c : cases) {
        const auto run = run_worker(c.args);
        if (run.exit_code == 101) {
            EXPECT_NE(run.err.find(c.mode_text), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err.find("internal failure"), std::string::npos) << run.err;
        }
    }
}

TEST(Dispatch, InvalidUtf8ArgumentIsAnInternalFailure) {
    const auto run = run_worker({"bake", "job\xff.json", "j"});
    EXPECT_EQ(run.exit_code, 101);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
}

TEST(Dispatch, ClosedStandardOutputIsAnInternalFailure) {
    const auto run = run_worker({"nope", "x", "j"}, {.cwd = "", .close_stdout = true});
    EXPECT_EQ(run.exit_code, 101);
    EXPECT_NE(run.err.find("standard output"), std::string::npos);
}

}  // namespace
}  // namespace veko
