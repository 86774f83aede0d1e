// Times one bake job stage by stage and reports the process's peak memory. The stages are delimited by the
// job's own progress events, so the figures describe the real driver path.
//   tool_bake_stages --model DIR/model.json --out DIR [--resolution 4096] [--bits 16] [--margin 16]
//                    [--material 0]
// Bakes uv, id, normal, worldNormal and position for every object of the model and the one material.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bake/bake_checks.hpp"
#include "bake/bake_job.hpp"
#include "model/model_json_read.hpp"
#include "support/file_descriptor.hpp"
#include "platform/allocator_policy.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Mark {
    Clock::time_point at;
    std::string phase;
};

std::string phase_of(std::string_view line) {
    const size_t key = line.find("\"phase\":\"");
    if (key == std::string_view::npos) return std::string(line.substr(0, 40));
    const size_t start = key + 9;
    return std::string(line.substr(start, line.find('"', start) - start));
}

double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

int usage() {
    std::fprintf(stderr, "usage: tool_bake_stages --model FILE --out DIR [--resolution N] [--bits B] [--margin M] "
                         "[--material I]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    veko::platform::keep_freed_memory_for_reuse();  // as the worker does
    veko::Options options;
    options.jobId = "bench";
    options.resolution = 4096;
    options.bits = 16;
    options.margin = 16;
    options.samples = 64;
    options.distance = 1.0f;
    options.uv = options.id = options.normal = options.worldNormal = options.position = true;
    options.materials = {0};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--model") {
            options.modelPath = value;
        } else if (flag == "--out") {
            options.output = value;
        } else if (flag == "--resolution") {
            options.resolution = static_cast<uint32_t>(std::stoul(value));
        } else if (flag == "--bits") {
            options.bits = static_cast<uint8_t>(std::stoul(value));
        } else if (flag == "--margin") {
            options.margin = static_cast<uint32_t>(std::stoul(value));
        } else if (flag == "--material") {
            options.materials = {std::stoull(value)};
        } else {
            return usage();
        }
    }
    if (argc % 2 == 0 || options.modelPath.empty() || options.output.empty()) return usage();
    options.cancelPath = options.output + "/cancel";

    // The object list needs the model's object count: read it once here (not timed as part of the job).
    uint64_t triangles = 0;
    const auto read_start = Clock::now();
    {
        auto file = veko::open_for_reading(options.modelPath);
        if (!file) return std::fprintf(stderr, "%s\n", file.error().c_str()), 1;
        auto model = veko::read_model_json(std::move(*file));
        if (!model) return std::fprintf(stderr, "%s\n", model.error().c_str()), 1;
        for (uint64_t o = 0; o < model->objects.size(); ++o) options.objects.push_back(o);
        triangles = model->triangles.size();
    }
    const double read_ms = ms(read_start, Clock::now());

    std::vector<Mark> marks;
    const veko::BakeSink sink{"bench", [&](std::string_view line) {
                                  marks.push_back({Clock::now(), phase_of(line)});
                              }};
    const auto start = Clock::now();
    auto result = veko::run_bake(options, sink);
    const auto end = Clock::now();
    if (!result) return std::fprintf(stderr, "bake failed: %s\n", result.error().c_str()), 1;
    for (const auto& failure : result->failures) std::fprintf(stderr, "material failed: %s\n", failure.c_str());

    // Each line: the time from one event to the next event with another phase, named by the first one.
    std::printf("%-44s %10.1f\n", "(reference: read_model_json alone)", read_ms);
    std::printf("%-44s %10s\n", "stage (ends at event)", "ms");
    Clock::time_point previous = start;
    std::string previous_phase = "start: read model.json, pre-checks";
    for (const auto& mark : marks) {
        if (mark.phase == previous_phase) continue;  // repeated rasteriser ticks: one stage
        std::printf("%-44s %10.1f\n", previous_phase.c_str(), ms(previous, mark.at));
        previous = mark.at;
        previous_phase = mark.phase;
    }
    std::printf("%-44s %10.1f\n", (previous_phase + " (to return)").c_str(), ms(previous, end));
    std::printf("%-44s %10.1f\n", "total wall", ms(start, end));

    rusage usage_figures{};
    getrusage(RUSAGE_SELF, &usage_figures);
    const uint64_t peak = static_cast<uint64_t>(usage_figures.ru_maxrss) * 1024;
    const uint64_t budget =
        veko::estimate_memory_bytes(uint64_t{options.resolution} * options.resolution, triangles);
    std::printf("peak memory %.1f MiB, pre-check budget %.1f MiB\n", peak / 1048576.0, budget / 1048576.0);
    return 0;
}
