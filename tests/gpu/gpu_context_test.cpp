/*
 * Checks create_gpu_context's refusals and the budget helpers it applies before building. Scripted
 * adapters drive the failure cases: a broken triangle soup, a missing device, an unsupported
 * device and one with no memory report. The helper checks are tested with direct figures, and the
 * final test builds a real context on the processor adapter.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "gpu/gpu_context.hpp"
#include "gpu/scripted_adapters.hpp"

namespace veko {
namespace {

using gpu_device::DeviceFeatures;
using gpu_device::VideoMemory;
using testing::described;
using testing::scripted_source;

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// One triangle and its object id, the smallest soup create_gpu_context accepts.
const std::vector<Vec3> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const std::vector<uint32_t> kOneObject = {0};

TEST(GpuContext, RefusesBrokenSoupsAndMissingAdapters) {
    const auto source = scripted_source({
        {described(u"A", 1), VideoMemory{8 * kGiB, 0}},
        {described(u"Old", 2), VideoMemory{8 * kGiB, 0}, DeviceFeatures{10, 0x65}},
        {described(u"Starved", 3), std::nullopt},
    });
    // Seven positions cannot form whole triangles, so this soup is rejected before any adapter is
    // consulted.
    const std::vector<Vec3> seven(7);
    const std::vector<uint32_t> two = {0, 1};
    struct Case {
        uint32_t device;
        std::vector<Vec3> positions;
        std::vector<uint32_t> objects;
        const char* message;
    };
    const Case cases[] = {
        {0, {}, {}, "无效三角网格"},
        {0, seven, two, "无效三角网格"},
        {5, kTriangle, kOneObject, "所选 GPU 不存在"},
        {1, kTriangle, kOneObject, "需要 DXR Tier 1.1"},
        {2, kTriangle, kOneObject, "显存预算不足，无法上传所选几何；未降低烘焙质量"},
    };
    for (const auto& c : cases) {
        const auto context = create_gpu_context(source, c.device, c.positions, c.objects, false);
        ASSERT_FALSE(context.ok());
        EXPECT_EQ(context.error(), c.message);
    }
    // A factory error reaches the caller in the same message-plus-code form the adapter list uses.
    const auto no_factory = scripted_source({}, gpu_device::PlatformError{0x80004005u, "Unspecified error"});
    EXPECT_EQ(create_gpu_context(no_factory, 0, kTriangle, kOneObject, false).error(),
              "Unspecified error (0x80004005)");
}

// Upload need grows with the vertex count and is compared against a fraction of available bytes;
// at 40 MiB the margin falls 144 bytes short and 180 more bytes close it. Two to the 32 vertices
// fail even against two to the 60 bytes.
TEST(GpuContext, UploadBudget) {
    struct Case {
        uint64_t vertices;
        uint64_t available;
        bool fits;
    };
    const Case cases[] = {
        {3, 0, false},
        {3, 100 * kMiB, true},
        {3, 40 * kMiB, false},  // 144 B + 32 MiB against 32 MiB
        {3, 40 * kMiB + 180, true},
        {(uint64_t{1} << 32), uint64_t{1} << 60, false},
    };
    for (const auto& c : cases) {
        const Status status = check_upload_budget(c.vertices, c.available);
        EXPECT_EQ(status.ok(), c.fits) << c.vertices << " " << c.available;
        if (!status.ok()) {
            EXPECT_EQ(status.error(), "显存预算不足，无法上传所选几何；未降低烘焙质量");
        }
    }
}

TEST(GpuContext, StructureBudget) {
    const uint64_t estimate = 100 * kMiB + 1;
    // The message shows the estimate in whole MiB, rounded down, so 100 MiB plus one byte reads as
    // 100 MiB.
    Status status = check_structure_budget(estimate, 1024, 120 * kMiB);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "显存不足：加速结构及缓冲区预计需要 100 MiB，可用预算 120 MiB");
    EXPECT_TRUE(check_structure_budget(96 * kMiB, 1024, 120 * kMiB).ok());
    // A second argument of 0 fails even with 64 GiB available; available bytes print in MiB, 65536
    // here.
    status = check_structure_budget(33 * kMiB, 0, 64 * kGiB);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "显存不足：加速结构及缓冲区预计需要 33 MiB，可用预算 65536 MiB");
    // The estimate adds 12 bytes per item of the first count, 4 per item of the second, the two
    // byte sizes and a fixed 32 MiB: 360 + 40 + 1000 + 500 bytes plus 32 MiB.
    EXPECT_EQ(structure_estimate(30, 10, 1000, 500), 30u * 12 + 10 * 4 + 1000 + 500 + 32 * kMiB);
}

TEST(GpuContext, SurfacesPerCall) {
    // The gap between the two figures is divided by 128 bytes and clamped to 256 through 16384. A
    // gap of 128 times 300 gives 300, a gap of 1000 bytes is raised to 256, and nearly 8 GiB is
    // capped.
    EXPECT_EQ(max_surfaces_per_call(100 * kMiB, 100 * kMiB - 1000), 256u);
    EXPECT_EQ(max_surfaces_per_call(100 * kMiB, 100 * kMiB - 128 * 300), 300u);
    EXPECT_EQ(max_surfaces_per_call(8 * kGiB, 100 * kMiB), 16384u);
}

TEST(GpuContext, BuildsOnTheProcessor) {
    const std::vector<Vec3> two = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    const std::vector<uint32_t> objects = {4, 9};
    // This overload takes no source and uses the processor adapter, so it succeeds with no
    // scripted setup.
    auto context = create_gpu_context(0, two, objects, false);
    ASSERT_TRUE(context.ok()) << context.error();
    EXPECT_EQ(context->triangle_objects, objects);
    EXPECT_TRUE(context->opaque_geometry);
    EXPECT_GT(context->peak_device_bytes, 0u);
    EXPECT_GE(context->max_surfaces_per_call, 256u);
    EXPECT_LE(context->max_surfaces_per_call, 16384u);
    // Asking for own-object geometry clears opaque_geometry; otherwise it stays set.
    EXPECT_FALSE(create_gpu_context(0, two, objects, true)->opaque_geometry);
}

}  // namespace
}  // namespace veko
