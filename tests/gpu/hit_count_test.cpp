#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "gpu/gpu_context.hpp"
#include "gpu/hit_kernel.hpp"
#include "gpu/hit_passes.hpp"
#include "helpers/run_worker.hpp"
#include "support/json_write.hpp"

namespace veko {
namespace {

// A square of half-size `half` at height y, as two triangles of one object.
void add_square(std::vector<Vec3>& positions, std::vector<uint32_t>& objects, float y, float half, uint32_t object,
                float x_min = -1e9f) {
    const float x0 = std::max(-half, x_min);
    positions.insert(positions.end(), {{x0, y, -half}, {x0, y, half}, {half, y, half}});
    positions.insert(positions.end(), {{x0, y, -half}, {half, y, half}, {half, y, -half}});
    objects.insert(objects.end(), {object, object});
}

struct Scene {
    std::vector<Vec3> positions;
    std::vector<uint32_t> objects;
    GpuContext build(bool self_only = false) const {
        auto context = create_gpu_context(0, positions, objects, self_only);
        EXPECT_TRUE(context.ok()) << context.error();
        return std::move(context.value());
    }
};

const Surface kUp{{0, 0, 0}, 0, {0, 1, 0}, 0};

// Reference of the texel hash in 64-bit arithmetic, masked after every product.
uint32_t reference_hash(uint64_t x) {
    x ^= x >> 16;
    x = (x * 0x7FEB352Dull) & 0xFFFFFFFFull;
    x ^= x >> 15;
    x = (x * 0x846CA68Bull) & 0xFFFFFFFFull;
    x ^= x >> 16;
    return static_cast<uint32_t>(x);
}

TEST(HitKernel, TexelRotation) {
    EXPECT_EQ(texel_rotation(0), 0.0f);
    EXPECT_EQ(texel_hash(1) & 0xFFFFFFu, 0x8990C0u);
    EXPECT_EQ(texel_rotation(1), static_cast<float>(0x8990C0) / 16777216.0f);
    for (const uint32_t pixel : {2u, 77u, 4096u, 123456789u, 0xFFFFFFFFu}) {
        EXPECT_EQ(texel_hash(pixel), reference_hash(pixel)) << pixel;
        EXPECT_LT(texel_rotation(pixel), 1.0f);
    }
}

TEST(HitKernel, SpiralIsACosineWeightedTurnAroundTheNormal) {
    const Vec3 normals[] = {{0, 2, 0}, {0, 0, 1}, {0.3f, -0.4f, 0.5f}};
    constexpr uint32_t kTotal = 16;
    for (const auto& normal : normals) {
        const RayBasis basis = ray_basis(normal);
        for (const float u0 : {0.0f, 0.25f, 0.9f}) {
            for (uint32_t k = 0; k < kTotal; ++k) {
                const Vec3 d = spiral_direction(basis, k, kTotal, u0);
                const double along_n = double(d[0]) * basis.n[0] + double(d[1]) * basis.n[1] + double(d[2]) * basis.n[2];
                const double along_t = double(d[0]) * basis.t[0] + double(d[1]) * basis.t[1] + double(d[2]) * basis.t[2];
                const double along_b = double(d[0]) * basis.b[0] + double(d[1]) * basis.b[1] + double(d[2]) * basis.b[2];
                const double v = (k + 0.5) / kTotal;
                EXPECT_NEAR(along_n, std::sqrt(1 - v), 1e-5);
                EXPECT_NEAR(std::hypot(along_t, along_b), std::sqrt(v), 1e-5);
                // The angle around the normal: one turn over the rays, shifted by u0.
                const double turn = v + u0 - std::floor(v + u0);
                const double expected = 2 * M_PI * turn;
                const double angle = std::atan2(along_b, along_t);
                EXPECT_NEAR(std::remainder(angle - expected, 2 * M_PI), 0.0, 1e-4);
            }
        }
    }
    // The helper axis switches where the normal is within 0.999 of the z axis.
    EXPECT_EQ(ray_basis({0, 0, 1}).t, (Vec3{1, 0, 0}));
    EXPECT_EQ(ray_basis({0, 0, 1}).b, (Vec3{0, 1, 0}));
    EXPECT_EQ(ray_basis({0, 1, 0}).t, (Vec3{-1, 0, 0}));
}

TEST(HitKernel, QuantisedDistance) {
    struct Case {
        float t, distance;
        uint32_t q;
    };
    const Case cases[] = {
        {1.0f, 2.0f, 32768},  // 32767.5: the tie goes to the even value
        {0.0f, 2.0f, 0},       {2.0f, 2.0f, 65535}, {3.0f, 2.0f, 65535},
        {-1.0f, 2.0f, 0},      {0.25f, 1.0f, 16384},  // 16383.75
    };
    for (const auto& c : cases) EXPECT_EQ(quantised_distance(c.t, c.distance), c.q) << c.t;
}

TEST(HitPasses, AmbientOcclusionCounts) {
    Scene open;
    add_square(open.positions, open.objects, 0.0f, 10.0f, 0);
    Scene covered = open;
    add_square(covered.positions, covered.objects, 0.5f, 100.0f, 1);
    Scene half = open;
    add_square(half.positions, half.objects, 0.5f, 100.0f, 1, 0.0f);  // covers x ≥ 0 only

    const CancelTest cancelled;
    struct Case {
        const Scene* scene;
        uint32_t rays;
        float distance;
        uint32_t hits;
    };
    const Case cases[] = {
        {&open, 64, 2.0f, 0},        // its own plane lies at t = 0, below the bias
        {&covered, 64, 10.0f, 64},    // one batch; the flattest ray meets the blocker at t ≈ 5.7
        {&covered, 100, 10.0f, 100},  // batches of 64 and 36
        {&covered, 100, 0.4f, 0},    // the blocker lies beyond the ray length
        {&covered, 0, 2.0f, 0},
    };
    for (const auto& c : cases) {
        GpuContext context = c.scene->build();
        const auto hits = dispatch_ao_hits(context, {&kUp, 1}, c.rays, c.distance, 1e-4f, false, cancelled);
        ASSERT_TRUE(hits.ok()) << hits.error();
        EXPECT_EQ(hits.value(), std::vector<uint32_t>{c.hits}) << c.rays << " " << c.distance;
    }

    // Half a sky: the rays that count are exactly those leaving towards x > 0.
    GpuContext context = half.build();
    std::vector<Surface> samples;
    for (uint32_t pixel = 0; pixel < 8; ++pixel) samples.push_back({{0, 0, 0}, 0, {0, 1, 0}, pixel});
    for (const uint32_t rays : {3u, 100u}) {
        const auto hits = dispatch_ao_hits(context, samples, rays, 10.0f, 1e-4f, false, cancelled);
        ASSERT_TRUE(hits.ok());
        for (size_t i = 0; i < samples.size(); ++i) {
            const RayBasis basis = ray_basis(samples[i].normal);
            uint32_t expected = 0;
            for (uint32_t k = 0; k < rays; ++k) {
                if (spiral_direction(basis, k, rays, texel_rotation(samples[i].pixel))[0] > 0) ++expected;
            }
            EXPECT_NEAR(hits.value()[i], expected, 1) << i;
        }
        if (rays == 3) {
            // Each texel turns the pattern its own way: three rays fall one or two to a side.
            EXPECT_NE(std::count(hits.value().begin(), hits.value().end(), hits.value()[0]), 8);
        }
    }
}

TEST(HitPasses, OwnObjectOnly) {
    Scene scene;
    add_square(scene.positions, scene.objects, 0.0f, 10.0f, 0);
    add_square(scene.positions, scene.objects, 0.5f, 100.0f, 1);  // another object in between
    const CancelTest cancelled;
    GpuContext opaque = scene.build();
    EXPECT_EQ(dispatch_ao_hits(opaque, {&kUp, 1}, 64, 20.0f, 1e-4f, true, cancelled).value(), std::vector<uint32_t>{0});
    add_square(scene.positions, scene.objects, 1.0f, 100.0f, 0);  // and the sample's own object behind it
    for (const bool self_only_geometry : {false, true}) {
        GpuContext context = scene.build(self_only_geometry);
        EXPECT_EQ(dispatch_ao_hits(context, {&kUp, 1}, 64, 20.0f, 1e-4f, true, cancelled).value(),
                  std::vector<uint32_t>{64});
    }
    // Geometry built for own-object queries commits nothing to the unfiltered ones.
    GpuContext filtered = scene.build(true);
    EXPECT_EQ(dispatch_ao_hits(filtered, {&kUp, 1}, 64, 20.0f, 1e-4f, false, cancelled).value(), std::vector<uint32_t>{0});
}

TEST(HitPasses, ThicknessSumsQuantisedDistances) {
    Scene scene;
    add_square(scene.positions, scene.objects, 0.0f, 10.0f, 0);
    add_square(scene.positions, scene.objects, -1.0f, 100.0f, 0);  // the far side, one unit below
    GpuContext context = scene.build();
    const CancelTest cancelled;
    // One ray: v = 0.5, so it leaves at 45° from the normal and meets the far side at t = √2.
    const float distance = 2.0f * std::sqrt(2.0f);
    const auto one = dispatch_thickness_hits(context, {&kUp, 1}, 1, distance, 1e-4f, false, cancelled);
    ASSERT_TRUE(one.ok());
    EXPECT_NEAR(double(one.value()[0]), 32768.0, 2.0);

    // 100 rays: the flattest meets the far side at t ≈ 14.1, inside the ray length 20.
    const auto many = dispatch_thickness_hits(context, {&kUp, 1}, 100, 20.0f, 1e-4f, false, cancelled);
    const auto own = dispatch_thickness_hits(context, {&kUp, 1}, 100, 20.0f, 1e-4f, true, cancelled);
    const RayBasis basis = ray_basis(kUp.normal);
    double expected = 0;
    for (uint32_t k = 0; k < 100; ++k) {
        const Vec3 d = spiral_direction(basis, k, 100, 0.0f);
        expected += std::nearbyint(1.0 / d[1] / 20.0 * 65535.0);
    }
    EXPECT_NEAR(double(many.value()[0]), expected, 100.0);
    EXPECT_EQ(own.value(), many.value());
}

TEST(HitPasses, RaysClearTheirOwnSurfaceFarFromTheOrigin) {
    // A plane at y = 3000 and, one unit below, the far side of the slab. A sample's rounded position lies a few
    // units in the last place off its plane, on either side, further than a small model's bias reaches.
    constexpr float kHeight = 3000.0f, kBias = 3.5e-5f, kDistance = 40.0f;
    constexpr uint32_t kRays = 256;
    const CancelTest cancelled;
    const auto slab = [](float top) {
        Scene scene;
        add_square(scene.positions, scene.objects, top, 100.0f, 0);
        add_square(scene.positions, scene.objects, top - 1.0f, 100.0f, 0);
        return scene.build();
    };
    GpuContext home = slab(0.0f);
    const auto home_thickness = dispatch_thickness_hits(home, {&kUp, 1}, kRays, kDistance, kBias, false, cancelled);
    ASSERT_TRUE(home_thickness.ok());
    GpuContext away = slab(kHeight);
    for (int steps = -3; steps <= 3; ++steps) {
        SCOPED_TRACE(steps);
        float y = kHeight;
        for (int k = 0; k < std::abs(steps); ++k) y = std::nextafter(y, steps < 0 ? 0.0f : 1e9f);
        const Surface sample{{0.25f, y, -0.5f}, 0, {0, 1, 0}, 0};
        for (const bool self_only : {false, true}) {
            EXPECT_EQ(dispatch_ao_hits(away, {&sample, 1}, kRays, 2.0f, kBias, self_only, cancelled).value(),
                      std::vector<uint32_t>{0});
            const auto thickness =
                dispatch_thickness_hits(away, {&sample, 1}, kRays, kDistance, kBias, self_only, cancelled);
            EXPECT_NEAR(double(thickness.value()[0]), double(home_thickness.value()[0]),
                        0.005 * home_thickness.value()[0]);
        }
    }
    // Near the origin the bias dwarfs the rounding, so rays start at the sample itself, bit for bit.
    const Vec3 near{0.3f, -0.7f, 2.0f};
    EXPECT_EQ(ray_start(near, {0, 1, 0}, kBias), near);
    EXPECT_EQ(ray_start(kUp.position, {0, 1, 0}, 1e-4f), kUp.position);
}

TEST(HitPasses, EmptyInputAndCancel) {
    Scene scene;
    add_square(scene.positions, scene.objects, 0.5f, 100.0f, 1);
    GpuContext context = scene.build();
    testing::TempDir dir;
    const std::string cancel_path = dir.file("cancel");
    testing::write_file(cancel_path, "");
    const CancelTest cancelled = cancel_file_test(cancel_path);
    // No samples: nothing to do, not even the cancel test.
    const auto none = dispatch_ao_hits(context, {}, 64, 2.0f, 1e-4f, false, cancelled);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().empty());
    for (const bool thickness : {false, true}) {
        const auto run = thickness ? dispatch_thickness_hits(context, {&kUp, 1}, 64, 2.0f, 1e-4f, false, cancelled)
                                   : dispatch_ao_hits(context, {&kUp, 1}, 64, 2.0f, 1e-4f, false, cancelled);
        ASSERT_FALSE(run.ok());
        EXPECT_EQ(run.error(), "任务已取消");
    }
    EXPECT_EQ(dispatch_smoke_hits(context, {&kUp, 1}, 64, 10.0f, 1e-4f, false).value(), std::vector<uint32_t>{64});
    // Rays that cannot be traced (no direction from the rasteriser's zero normal, a NaN or huge origin, a NaN
    // ray length) count as misses.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Surface> untraceable = {
        {{0, 0, 0}, 0, {0, 0, 0}, 5}, {{nan, 0, 0}, 0, {0, 1, 0}, 5}, {{0, 1e30f, 0}, 0, {0, 1, 0}, 5}};
    for (const bool self_only : {false, true}) {
        EXPECT_EQ(dispatch_smoke_hits(context, untraceable, 64, 10.0f, 1e-4f, self_only).value(),
                  std::vector<uint32_t>(3, 0));
        EXPECT_EQ(dispatch_smoke_hits(context, {&kUp, 1}, 64, nan, 1e-4f, self_only).value(),
                  std::vector<uint32_t>{0});
    }
    // Corners that are not numbers leave their triangles out of the scene.
    Scene broken = scene;
    add_square(broken.positions, broken.objects, nan, 100.0f, 1);
    GpuContext with_nan = broken.build();
    EXPECT_EQ(dispatch_smoke_hits(with_nan, {&kUp, 1}, 64, 10.0f, 1e-4f, false).value(), std::vector<uint32_t>{64});
    EXPECT_EQ(json::to_compact(hit_counts_to_json({3, 0, 4294967295u})), "[3,0,4294967295]");
}

}  // namespace
}  // namespace veko
