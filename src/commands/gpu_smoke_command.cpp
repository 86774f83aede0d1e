// The smoke-test mode: a sample on a triangle below a second one, traced once against every triangle and
// once against its own triangle only.
#include <array>
#include <iostream>
#include <string_view>

#include "gpu/gpu_context.hpp"
#include "gpu/hit_passes.hpp"
#include "job/events.hpp"
#include "commands/gpu_smoke_command.hpp"
#include "commands/smoke_rule.hpp"

namespace veko {

namespace {

// Writes the message and a line feed to standard error, flushed, and gives exit code 1 for the
// caller to return.
int smoke_failure(std::string_view message) {
    std::cerr << message << '\n' << std::flush;
    return 1;
}

}  // namespace

int run_gpu_smoke_test() {
    // Both triangles span the same square footprint from −2 to 2 in x and z; the second lies 0.5
    // higher, well within kDistance, so upward rays from below can reach it.
    const std::array<Vec3, 6> positions{{{-2, 0, -2}, {2, 0, -2}, {0, 0, 2}, {-2, 0.5f, -2}, {0, 0.5f, 2}, {2, 0.5f, -2}}};
    const std::array<uint32_t, 2> objects{0, 1};
    auto context = create_gpu_context(0, positions, objects, false);
    if (!context) return smoke_failure(context.error());

    // One surface at the origin, which lies inside the lower triangle.
    const Surface surface{{0, 0, 0}, 0, {0, 1, 0}, 0};
    constexpr float kDistance = 2.0f;
    constexpr float kBias = 1e-4f;
    const auto mutual = dispatch_smoke_hits(context.value(), {&surface, 1}, kSmokeRays, kDistance, kBias, false);
    if (!mutual) return smoke_failure(mutual.error());
    const auto self = dispatch_smoke_hits(context.value(), {&surface, 1}, kSmokeRays, kDistance, kBias, true);
    if (!self) return smoke_failure(self.error());

    json::Object result;
    result.emplace("gpuMutualHits", hit_counts_to_json(mutual.value()));
    result.emplace("gpuSelfHits", hit_counts_to_json(self.value()));
    // The counts are printed before the verdict, so a failing run still shows them.
    stdout_writer()(event_line(json::Value(std::move(result))));

    if (smoke_counts_pass(mutual.value()[0], self.value()[0])) return 0;
    return smoke_failure("GPU smoke result failed");
}

}  // namespace veko
