/*
 * Tests the checks run before a bake: option ranges, that objects, materials and at least one map
 * are chosen, the memory and disk budgets with their messages, the output size estimate, choosing
 * the disk that holds the output path, and that selected indices exist in the model. Each failure
 * is checked against its fixed message text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "bake/bake_checks.hpp"

namespace veko {
namespace {

// These options pass every check, with uv as the only map; each case below changes one field from
// here.
Options valid_options() {
    Options o;
    o.objects = {0};
    o.materials = {0};
    o.uv = true;
    o.resolution = 1024;
    o.samples = 64;
    o.bits = 8;
    o.margin = 4;
    o.distance = 1.0f;
    return o;
}

TEST(BakeChecks, OptionRangesAreInclusiveAndRejectNonFiniteValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The allowed values are sets, not spans: resolution 1000 lies between two accepted sizes and
    // still fails, and so does samples 100. Float limits are inclusive at both ends, and -0 counts
    // as 0. It is rejected where the value must be above zero (distance) and accepted where zero
    // is allowed (aoStrength).
    const struct {
        const char* what;
        std::function<void(Options&)> change;
        bool valid;
    } cases[] = {
        {"resolution 512", [](Options& o) { o.resolution = 512; }, true},
        {"resolution 4096", [](Options& o) { o.resolution = 4096; }, true},
        {"resolution 8192", [](Options& o) { o.resolution = 8192; }, false},
        {"resolution 1000", [](Options& o) { o.resolution = 1000; }, false},
        {"resolution 256", [](Options& o) { o.resolution = 256; }, false},
        {"samples 32", [](Options& o) { o.samples = 32; }, true},
        {"samples 256", [](Options& o) { o.samples = 256; }, true},
        {"samples 16", [](Options& o) { o.samples = 16; }, false},
        {"samples 512", [](Options& o) { o.samples = 512; }, false},
        {"samples 100", [](Options& o) { o.samples = 100; }, false},
        {"thicknessSamples 128", [](Options& o) { o.thicknessSamples = 128; }, true},
        {"thicknessSamples 48", [](Options& o) { o.thicknessSamples = 48; }, false},
        {"bits 16", [](Options& o) { o.bits = 16; }, true},
        {"bits 12", [](Options& o) { o.bits = 12; }, false},
        {"margin 128", [](Options& o) { o.margin = 128; }, true},
        {"margin 129", [](Options& o) { o.margin = 129; }, false},
        {"distance tiny", [](Options& o) { o.distance = 1e-30f; }, true},
        {"distance 0", [](Options& o) { o.distance = 0.0f; }, false},
        {"distance -0", [](Options& o) { o.distance = -0.0f; }, false},
        {"distance -1", [](Options& o) { o.distance = -1.0f; }, false},
        {"distance inf", [=](Options& o) { o.distance = inf; }, false},
        {"distance nan", [=](Options& o) { o.distance = nan; }, false},
        {"aoDistance 0", [](Options& o) { o.aoDistance = 0.0f; }, false},
        {"aoDistance nan", [=](Options& o) { o.aoDistance = nan; }, false},
        {"aoStrength 2", [](Options& o) { o.aoStrength = 2.0f; }, true},
        {"aoStrength -0", [](Options& o) { o.aoStrength = -0.0f; }, true},
        {"aoStrength 2.001", [](Options& o) { o.aoStrength = 2.001f; }, false},
        {"thicknessStrength inf", [=](Options& o) { o.thicknessStrength = inf; }, false},
        {"aoContrast 0.25", [](Options& o) { o.aoContrast = 0.25f; }, true},
        {"aoContrast 4", [](Options& o) { o.aoContrast = 4.0f; }, true},
        {"aoContrast 0.2", [](Options& o) { o.aoContrast = 0.2f; }, false},
        {"thicknessContrast 4.01", [](Options& o) { o.thicknessContrast = 4.01f; }, false},
        {"curvatureConcaveStrength 0", [](Options& o) { o.curvatureConcaveStrength = 0.0f; }, true},
        {"curvatureConvexStrength 4", [](Options& o) { o.curvatureConvexStrength = 4.0f; }, true},
        {"curvatureConvexStrength nan", [=](Options& o) { o.curvatureConvexStrength = nan; }, false},
        {"curvatureConcaveStrength -0.1", [](Options& o) { o.curvatureConcaveStrength = -0.1f; }, false},
    };
    for (const auto& c : cases) {
        Options o = valid_options();
        c.change(o);
        const Status status = validate_bake_options(o);
        EXPECT_EQ(status.ok(), c.valid) << c.what;
        // Every rejected option gives the same fixed text, so the message does not say which field
        // failed.
        if (!status.ok()) {
            EXPECT_EQ(status.error(), "烘焙参数不合法") << c.what;
        }
    }
}

TEST(BakeChecks, SelectionNeedsObjectsMaterialsAndAMap) {
    EXPECT_TRUE(check_bake_selection(valid_options()).ok());
    // Clearing objects, clearing materials, or turning off uv (the only map here) each gives the
    // same selection message.
    for (auto change : std::vector<std::function<void(Options&)>>{
             [](Options& o) { o.objects.clear(); }, [](Options& o) { o.materials.clear(); },
             [](Options& o) { o.uv = false; }}) {
        Options o = valid_options();
        change(o);
        const Status status = check_bake_selection(o);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), "请选择材质和输出类型");
    }
}

TEST(BakeChecks, MapCountIsAtLeastOne) {
    Options o = valid_options();
    EXPECT_EQ(count_selected_maps(o), 1u);
    // With no map selected, the count still comes out as 1.
    o.uv = false;
    EXPECT_EQ(count_selected_maps(o), 1u);
    o.ao = o.uv = o.id = o.normal = o.worldNormal = o.curvature = o.position = o.thickness = true;
    EXPECT_EQ(count_selected_maps(o), 8u);
}

TEST(BakeChecks, MemoryBudgetIsSeventyPercentOfTheAvailableMemory) {
    const uint64_t need = estimate_memory_bytes(uint64_t{4096} * 4096, 1'000'000);
    // Worked check: 3 << 30 bytes is 3072 MiB, and 70% of it is 2,254,857,830 bytes, below the
    // 2,634,612,736 needed, so it is refused. The need is shown as 2512 MiB, rounded down from
    // about 2512.6.
    EXPECT_EQ(need, 2'634'612'736u);
    const Status refused = check_memory(need, uint64_t{3} << 30);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "系统内存不足：预计需要 2512 MiB，可用 3072 MiB");
    // need = ⌊A × 7 ÷ 10⌋ passes; one byte more fails; a failed query counts as 0 available.
    EXPECT_TRUE(check_memory(7, 10).ok());
    EXPECT_FALSE(check_memory(8, 10).ok());
    EXPECT_TRUE(check_memory(0, 0).ok());
    // One byte is shown as 0 MiB: the figures in the message are whole MiB rounded down.
    EXPECT_EQ(check_memory(1, 0).error(), "系统内存不足：预计需要 0 MiB，可用 0 MiB");
}

TEST(BakeChecks, OutputEstimateCountsEveryFileOfEveryMaterialEntry) {
    Options o = valid_options();
    o.uv = false;
    o.ao = true;
    EXPECT_EQ(estimate_output_bytes(o, uint64_t{1024} * 1024), 1'887'436u);
    o.bits = 16;
    o.worldNormal = true;
    EXPECT_EQ(estimate_output_bytes(o, uint64_t{1024} * 1024), 13'212'057u);
    o.materials = {0, 0, 1};
    // The estimate scales with the entries of materials, so the repeated index 0 in {0, 0, 1}
    // counts twice: three times the two-map figure.
    EXPECT_EQ(estimate_output_bytes(o, uint64_t{1024} * 1024), 3 * 13'212'057u);
    Options rgba8 = valid_options();
    rgba8.id = rgba8.normal = true;  // three RGBA8 maps, no mask
    EXPECT_EQ(estimate_output_bytes(rgba8, 100), 720u);
}

TEST(BakeChecks, OutputDiskIsTheLongestBytePrefix) {
    // Two disks share the mount point /data with different free space, to show which one wins
    // among equals.
    const std::vector<platform::Disk> disks = {{"/", 1000}, {"/data", 20}, {"/data/jobs/x", 7}, {"/data", 30}};
    const struct {
        std::string path;
        std::optional<uint64_t> available;
    } cases[] = {
        {"/data/jobs/1", 30},  // the /data listed last among equals
        {"/database/out", 30},  // byte prefix, no separator boundary
        {"/data/jobs/x1", 7},
        {"/home/out", 1000},
        {"relative/out", std::nullopt},
        {"/Data/out", 1000},  // case-sensitive
    };
    for (const auto& c : cases) {
        const auto disk = pick_output_disk(disks, c.path);
        EXPECT_EQ(disk ? std::optional<uint64_t>(disk->availableBytes) : std::nullopt, c.available) << c.path;
    }
    // /database/out falls on the later /data entry with 30 bytes free; 31 MiB do not fit, and 30
    // bytes show as 0 MiB.
    const Status full = check_disk_space(uint64_t{31} << 20, disks, "/database/out");
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error(), "磁盘空间不足：预计输出约 31 MiB，/data 可用 0 MiB");
    // 30 bytes needed against 30 available passes: unlike memory, the whole free space counts.
    EXPECT_TRUE(check_disk_space(30, disks, "/data/a").ok());
    // A path on no listed disk skips the check, however large the output.
    EXPECT_TRUE(check_disk_space(uint64_t{1} << 40, disks, "relative/out").ok());
    // The disk's mount point is made valid UTF-8 for the message, so the 0xFF byte comes out as
    // U+FFFD.
    EXPECT_EQ(check_disk_space(2, {{"/m\xff", 1}}, "/m\xff/o").error(),
              "磁盘空间不足：预计输出约 0 MiB，/m\uFFFD 可用 0 MiB");
}

TEST(BakeChecks, IndicesMustExistInTheModel) {
    Model model;
    model.objects = {{0, "a"}, {1, "b"}};
    model.materials = {{0, "m"}};
    Options o = valid_options();
    // Order does not matter: objects {1, 0} both lie inside a two-object model.
    o.objects = {1, 0};
    EXPECT_TRUE(check_bake_indices(o, model).ok());
    o.materials = {0, 1};
    // Material 1 is past the model's single material, and object 2 is past its two objects; both
    // give the same text.
    EXPECT_EQ(check_bake_indices(o, model).error(), "对象或材质编号无效");
    o.materials = {0};
    o.objects = {2};
    EXPECT_EQ(check_bake_indices(o, model).error(), "对象或材质编号无效");
}

}  // namespace
}  // namespace veko
