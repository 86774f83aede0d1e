// An import whose unwrap runs out of memory, or of threads, on any of its threads: the worker with a fault of
// the unwrapper switched on (tests/fault_worker) ends with one error event naming the material, exit code 1,
// and the output folder's earlier import left as it was.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "helpers/run_worker.hpp"

namespace veko {
namespace {

using testing::folder_files;
using testing::kFaultWorkerPath;
using testing::run_worker;
using testing::TempDir;
using testing::write_file;

// Closed tori of 160 × 80 quads (25,600 triangles), the k-th centred at x = 10 k, each in a material of its own:
// charts large enough for the unwrapper to start its worker threads, small enough to import in a second.
std::string tori_obj(int count) {
    constexpr int kRings = 160, kSides = 80;
    std::string obj = "mtllib tori.mtl\n";
    for (int t = 0; t < count; ++t) {
        for (int i = 0; i < kRings; ++i) {
            for (int j = 0; j < kSides; ++j) {
                const double a = 2.0 * M_PI * i / kRings, b = 2.0 * M_PI * j / kSides, r = 3.0 + std::cos(b);
                obj += "v " + std::to_string(10.0 * t + r * std::cos(a)) + " " + std::to_string(std::sin(b)) + " " +
                       std::to_string(r * std::sin(a)) + "\n";
            }
        }
    }
    for (int t = 0; t < count; ++t) {
        auto index = [&](int i, int j) {
            return std::to_string(t * kRings * kSides + (i % kRings) * kSides + (j % kSides) + 1);
        };
        obj += "usemtl m" + std::to_string(t) + "\n";
        for (int i = 0; i < kRings; ++i) {
            for (int j = 0; j < kSides; ++j) {
                obj += "f " + index(i, j) + " " + index(i + 1, j) + " " + index(i + 1, j + 1) + "\n";
                obj += "f " + index(i, j) + " " + index(i + 1, j + 1) + " " + index(i, j + 1) + "\n";
            }
        }
    }
    return obj;
}

unsigned usable_cpus() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 1;
}

std::string out_of_memory_line(int material) {
    return "{\"error\":\"材质 " + std::to_string(material) +
           " 自动 UV 生成失败：展开器内存不足，请关闭其它程序后重试，或将模型拆分为更小的部分\",\"jobId\":\"j\","
           "\"type\":\"error\"}";
}

struct FaultCase {
    const char* fault;
    int materials;              // tori in the model, one material each
    bool needs_worker_threads;  // the fault is on the unwrapper's own threads, which one CPU never starts
};

TEST(ImportOutOfMemory, EndsWithOneErrorEventAndLeavesTheEarlierImport) {
    // Two CPUs: the unwrapper runs one worker thread beside the unwrapping one, or two materials unwrap side by
    // side, one thread each; the allocation counts below then fall well inside each unwrap.
    const FaultCase cases[] = {
        {"caller-allocation-40000", 1, false},  // deep in the charting, where unwinding used to crash
        {"worker-allocation-20000", 1, true},
        {"worker-start", 1, true},
        {"caller-allocation-40000", 2, false},  // both materials run out at once
    };
    TempDir dir;
    for (int materials : {1, 2}) {
        write_file(dir.file("tori" + std::to_string(materials) + ".obj"), tori_obj(materials));
    }
    write_file(dir.file("tori.mtl"), "newmtl m0\nnewmtl m1\n");
    const std::string earlier = dir.file("earlier");
    const auto first = run_worker({"import", dir.file("tori1.obj"), "j", earlier, "regenerateAll"});
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    const auto earlier_files = folder_files(earlier);

    for (const FaultCase& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + ", " + std::to_string(c.materials) + " material(s)");
        if (c.needs_worker_threads && usable_cpus() < 2) continue;
        const std::string out = dir.file(std::string(c.fault) + "-" + std::to_string(c.materials));
        std::filesystem::copy(earlier, out);
        const auto run = run_worker({c.fault, "import", dir.file("tori" + std::to_string(c.materials) + ".obj"), "j",
                                     out, "regenerateAll"},
                                    {.cpu_limit = 2, .program = kFaultWorkerPath});
        EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> lines = run.lines();
        ASSERT_FALSE(lines.empty());
        std::vector<std::string> expected;
        for (int m = 0; m < c.materials; ++m) expected.push_back(out_of_memory_line(m));
        EXPECT_NE(std::find(expected.begin(), expected.end(), lines.back()), expected.end()) << lines.back();
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_NE(lines[i].find("\"type\":\"progress\""), std::string::npos) << lines[i];
        }
        EXPECT_TRUE(folder_files(out) == earlier_files);
    }
}

}  // namespace
}  // namespace veko
