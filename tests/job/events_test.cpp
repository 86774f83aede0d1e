/*
 * Tests the worker's event lines and its background progress threads. Error, result and progress
 * events are each one JSON line, with keys in sorted order and a trailing newline, handed to a
 * LineWriter. NumberedErrorLine builds an error line ahead of time and later splices in a number;
 * the test compares it with error_event_line for the same final text. run_import_progress and
 * run_bake_heartbeat run on their own threads and watch a StopFlag that the test flips. LineLog
 * gathers their output under a mutex so the test thread can poll it safely.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "job/events.hpp"
#include "job/numbered_error_line.hpp"
#include "job/progress_threads.hpp"
#include "support/json_write.hpp"

namespace veko {
namespace {

using namespace std::chrono_literals;

TEST(Events, ErrorLineBytes) {
    // Keys come out as error, jobId, type. A newline inside the message is escaped as \n,
    // non-ASCII text stays raw UTF-8, and an empty job id still prints "jobId":"".
    EXPECT_EQ(error_event_line("j7", "X"), "{\"error\":\"X\",\"jobId\":\"j7\",\"type\":\"error\"}\n");
    EXPECT_EQ(error_event_line("", "第一行\n第二行"),
              "{\"error\":\"第一行\\n第二行\",\"jobId\":\"\",\"type\":\"error\"}\n");
}

// Made ahead of the moment memory runs out and only filled in then: it must be the line print_error_event prints
// for the same message, escapes in the job id and the message pieces included.
TEST(Events, NumberedErrorLineIsTheErrorLineOfItsMessage) {
    struct Case {
        std::string job_id;
        std::string head;
        std::string tail;
    };
    const Case cases[] = {
        {"j", "材质 ", " 自动 UV 生成失败"},
        {"a\"b\\c\nd", "say \"", "\"\tnow\x01"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        NumberedErrorLine prepared(c.job_id, c.head, c.tail);
        // The numbers run from 0 to UINT64_MAX, so spliced digit strings of one to twenty
        // characters are covered. Each case also checks escaping in both the job id and the fixed
        // pieces.
        for (uint64_t n : {uint64_t{0}, uint64_t{7}, uint64_t{1234567890}, UINT64_MAX}) {
            EXPECT_EQ(prepared.line(n), error_event_line(c.job_id, c.head + std::to_string(n) + c.tail)) << n;
        }
    }
}

TEST(Events, ResultAndProgressEnvelopes) {
    std::vector<std::string> lines;
    // The writer receives a string_view, so the capture copies each line into an owned string.
    LineWriter capture = [&](std::string_view line) { lines.emplace_back(line); };
    print_result_event("a", json::Value(json::Object{{"ok", json::Value(true)}}), capture);
    print_event("a", json::Value(json::Object{{"phase", json::Value("p")}, {"progress", json::Value(0.5)}}),
                capture);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "{\"data\":{\"ok\":true},\"jobId\":\"a\",\"type\":\"result\"}\n");
    EXPECT_EQ(lines[1], "{\"data\":{\"phase\":\"p\",\"progress\":0.5},\"jobId\":\"a\",\"type\":\"progress\"}\n");
}

// Indices are 0-based inputs. The payload prints 1-based positions next to the totals.
struct ProgressCase {
    uint64_t material_index, material_total, map_index, map_total;
    double fraction;
    std::optional<uint64_t> block_size;
    const char* expected;  // the payload text
};

TEST(Events, ProgressPayloads) {
    const double nan = std::nan("");
    // The expected progress values fit 0.96 × ((materialIndex + (mapIndex + fraction) / mapTotal)
    // / materialTotal). For the first case: (0 + 1.1 / 4) / 2 × 0.96 = 0.132. With a clamped
    // fraction of 1, the third case gives 0.96.
    const ProgressCase cases[] = {
        {0, 2, 1, 4, 0.1, std::nullopt,
         R"({"blockSize":null,"map":"m","mapPosition":2,"mapTotal":4,"material":9,"materialPosition":1,)"
         R"("materialTotal":2,"phase":"相","progress":0.132,"stage":"s"})"},
        // Clamping: -3 counts as 0, 7 as 1.
        {0, 1, 0, 1, -3.0, 5,
         R"({"blockSize":5,"map":"m","mapPosition":1,"mapTotal":1,"material":9,"materialPosition":1,)"
         R"("materialTotal":1,"phase":"相","progress":0.0,"stage":"s"})"},
        {0, 1, 0, 1, 7.0, std::nullopt,
         R"({"blockSize":null,"map":"m","mapPosition":1,"mapTotal":1,"material":9,"materialPosition":1,)"
         R"("materialTotal":1,"phase":"相","progress":0.96,"stage":"s"})"},
        // NaN prints null; mapIndex == mapTotal clamps mapPosition.
        {1, 2, 3, 3, nan, std::nullopt,
         R"({"blockSize":null,"map":"m","mapPosition":3,"mapTotal":3,"material":9,"materialPosition":2,)"
         R"("materialTotal":2,"phase":"相","progress":null,"stage":"s"})"},
        // A zero total divides by 1.
        {0, 0, 0, 0, 0.5, std::nullopt,
         R"({"blockSize":null,"map":"m","mapPosition":0,"mapTotal":0,"material":9,"materialPosition":1,)"
         R"("materialTotal":0,"phase":"相","progress":0.48,"stage":"s"})"},
    };
    for (const auto& c : cases) {
        // The phase, stage, map name and material number 9 are fixed. They appear unchanged in
        // every payload.
        const auto payload = progress_data("相", "s", "m", 9, c.material_index, c.material_total, c.map_index,
                                           c.map_total, c.fraction, c.block_size);
        EXPECT_EQ(json::to_compact(payload), c.expected);
    }
}

// writer() captures this. The LineLog must therefore outlive every thread that still holds the
// writer. lines() returns a copy taken under the lock.
class LineLog {
public:
    LineWriter writer() {
        return [this](std::string_view line) {
            std::lock_guard guard(lock_);
            lines_.emplace_back(line);
        };
    }
    std::vector<std::string> lines() {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

TEST(ProgressThreads, TickerPrintsEveryPeriod) {
    LineLog log;
    StopFlag stop(false);
    const auto writer = log.writer();
    // std::thread copies the StopFlag. The stop.set call below can end the ticker only because the
    // copies share one state.
    std::thread ticker(run_import_progress, std::string("j"), stop, std::chrono::nanoseconds(20ms), writer);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (log.lines().size() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    stop.set(true);
    ticker.join();
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_EQ(line,
                  "{\"data\":{\"phase\":\"读取模型几何…\",\"progress\":0.05},\"jobId\":\"j\",\"type\":\"progress\"}\n");
    }
}

// A stop wakes a sleeping ticker at once: the command's final event does not wait out the period.
TEST(ProgressThreads, StopWakesTheTickerAtOnce) {
    LineLog log;
    StopFlag stop(false);
    const auto writer = log.writer();
    // With a 60 s period, joining within 10 s shows that setting the flag cuts the wait short. The
    // first line would come only after a full period, so none is expected.
    std::thread ticker(run_import_progress, std::string("j"), stop, std::chrono::nanoseconds(60s), writer);
    std::this_thread::sleep_for(20ms);
    const auto started = std::chrono::steady_clock::now();
    stop.set(true);
    ticker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_TRUE(log.lines().empty());
}

TEST(ProgressThreads, TickerPrintsNothingWhenStoppedEarlyAndEndsAfter120Lines) {
    {
        LineLog log;
        // A flag that is already set before the call makes the ticker return at once, on the
        // calling thread, without printing anything.
        StopFlag stop(true);
        run_import_progress("j", stop, std::chrono::nanoseconds(1ms), log.writer());
        EXPECT_TRUE(log.lines().empty());
    }
    LineLog log;
    StopFlag stop(false);
    // Left unstopped, the ticker ends by itself after exactly 120 lines. At 100 µs per period that
    // takes about 12 ms.
    run_import_progress("j", stop, std::chrono::nanoseconds(100us), log.writer());  // never stopped
    EXPECT_EQ(log.lines().size(), 120u);
}

TEST(ProgressThreads, HeartbeatEvery120TicksAndPromptStop) {
    LineLog log;
    // Here the flag has the opposite sense: true means keep beating, and setting it false stops
    // the thread.
    StopFlag running(true);
    const auto writer = log.writer();
    std::thread heartbeat(run_bake_heartbeat, running, std::chrono::nanoseconds(1ms), writer);
    // 120 ticks of 1 ms give one line; wait for two.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (log.lines().size() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    running.set(false);
    heartbeat.join();
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    for (const auto& line : lines) EXPECT_EQ(line, "{\"type\":\"heartbeat\"}\n");

    LineLog quiet;
    StopFlag short_run(true);
    const auto quiet_writer = quiet.writer();
    std::thread brief(run_bake_heartbeat, short_run, std::chrono::nanoseconds(1ms), quiet_writer);
    // 50 ms at 1 ms per tick is well under 120 ticks, so the heartbeat must end without printing a
    // line.
    std::this_thread::sleep_for(50ms);  // fewer than 120 ticks
    short_run.set(false);
    brief.join();
    EXPECT_TRUE(quiet.lines().empty());
}

}  // namespace
}  // namespace veko
