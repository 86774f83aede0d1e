/*
 * Exercises the bake job in-process through DriverRun, which runs Options, optionally with a
 * BakeSystem supplying memory, disk and lock calls, and collects the emitted progress lines in
 * driver.lines. DriverTest writes the sample model in SetUp, and each test starts from a fresh
 * sample_options copy. The tests cover refusals before baking, NUL bytes in paths, memory and disk
 * pre-checks fed by a fixed BakeSystem, folder-lock errors, the exact progress events,
 * per-material failures and warnings, cancellation at different points, manifest contents and
 * denoiser loading.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <regex>

#include "bake/bake_job.hpp"
#include "bake_fixture.hpp"
#include "platform/disks.hpp"

namespace veko::testing {
namespace {

namespace fs = std::filesystem;

struct DriverTest : ::testing::Test {
    TempDir dir;
    DriverRun driver;
    Options options = sample_options(dir);
    void SetUp() override { write_model_json(dir.file("model.json"), sample_model()); }
};

// Builds a BakeSystem whose memory query returns the given figure or error and whose disk list is
// fixed; both lambdas hold copies of their values.
BakeSystem system_with(Result<uint64_t> memory, std::vector<platform::Disk> disks = {}) {
    return BakeSystem{[memory] { return memory; }, [disks] { return disks; }};
}

TEST_F(DriverTest, RefusalsBeforeTheModelIsBakedTouchNothing) {
    const struct {
        const char* what;
        std::function<void(Options&)> change;
        std::string message;
    } cases[] = {
        {"resolution", [](Options& o) { o.resolution = 1000; }, "烘焙参数不合法"},
        {"no material, missing model",
         [&](Options& o) {
             o.materials.clear();
             o.modelPath = dir.file("absent.json");
         },
         "请选择材质和输出类型"},
        {"no map",
         [](Options& o) { o.uv = false; }, "请选择材质和输出类型"},
        {"missing model", [&](Options& o) { o.modelPath = dir.file("absent.json"); },
         "No such file or directory (os error 2)"},
        {"material out of range", [](Options& o) { o.materials = {0, 4}; }, "对象或材质编号无效"},
        {"object out of range", [](Options& o) { o.objects = {2}; }, "对象或材质编号无效"},
    };
    // Each case edits its own copy, so changes never accumulate; every refusal must come before
    // the output folder exists or any line is emitted. The no-material case also names a missing
    // model, so the selection is checked before the model is read.
    for (const auto& c : cases) {
        Options o = options;
        c.change(o);
        const auto result = driver.run(o);
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error(), c.message) << c.what;
        EXPECT_FALSE(fs::exists(o.output)) << c.what;
    }
    EXPECT_TRUE(driver.lines.empty());
}

// A path with a NUL byte names no file: the system would only see the part before it, which here exists.
TEST_F(DriverTest, PathsWithANulByteNameNoFile) {
    const std::string nul(1, '\0');
    Options model = options;
    model.modelPath = dir.file("model.json") + nul + "x";
    const auto unreadable = driver.run(model);
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.error(), "Invalid argument (os error 22)");

    Options output = options;
    output.output = dir.file("out") + nul + "x";
    const auto uncreatable = driver.run(output);
    ASSERT_FALSE(uncreatable.ok());
    EXPECT_EQ(uncreatable.error(), "Invalid argument (os error 22)");
    // The output path is refused the same way, and no folder is created from the part before the
    // NUL.
    EXPECT_FALSE(fs::exists(dir.file("out")));

    Options cancel = options;
    cancel.cancelPath = dir.file("model.json") + nul + "x";
    // The cancel path names no file, so the job is not cancelled even though model.json exists,
    // and it bakes its single uv file.
    const auto baked = driver.run(cancel);
    ASSERT_TRUE(baked.ok()) << baked.error();
    EXPECT_FALSE(baked->cancelled);
    EXPECT_EQ(baked->files.size(), 1u);
}

TEST_F(DriverTest, MemoryPreCheckUsesSeventyPercentOfTheAvailableMemory) {
    options.resolution = 4096;
    // 4096² × 96 bytes + 6 triangles × 1 KiB: 1536 MiB, above 70 % of 2 GiB.
    auto refused = driver.run(options, system_with(uint64_t{2} << 30));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "系统内存不足：预计需要 1536 MiB，可用 2048 MiB");
    // A failing memory query counts as 0 MiB available, so the job is refused as well.
    auto unknown = driver.run(options, system_with(fail("no memory figure")));
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error(), "系统内存不足：预计需要 1536 MiB，可用 0 MiB");
    EXPECT_FALSE(fs::exists(options.output));
}

TEST_F(DriverTest, DiskPreCheckComparesWithTheLongestMountPointPrefix) {
    const std::string root = *platform::canonical_path(dir.path());
    options.output = dir.file("database/out");
    const std::vector<platform::Disk> disks = {{"/", uint64_t{1} << 50}, {root + "/data", 1000}};
    // The estimate is 512² × 4 × 3 / 5 = 629,145 bytes, shown as 0 MiB, and the 1000 bytes on
    // root/data also show as 0 MiB; the refusal names root/data, not /. The output folder is
    // already created by then but stays empty.
    auto refused = driver.run(options, system_with(uint64_t{1} << 40, disks));
    ASSERT_FALSE(refused.ok());
    // One material, uv only: 512² × 4 bytes × 3 / 5.
    EXPECT_EQ(refused.error(), "磁盘空间不足：预计输出约 0 MiB，" + root + "/data 可用 0 MiB");
    EXPECT_TRUE(fs::is_directory(options.output));
    EXPECT_TRUE(fs::is_empty(options.output));

    options.materials = {0, 1};
    const std::vector<platform::Disk> roomy = {{root + "/data", uint64_t{1} << 21}, {root + "/databasf", 0}};
    // Two materials need about 1,258,290 bytes, within the 2 MiB on root/data; root/databasf does
    // not begin the output path's text, so its 0 bytes are not used.
    EXPECT_TRUE(driver.run(options, system_with(uint64_t{1} << 40, roomy)).ok());
}

// The folder's files by name with their bytes; result.json's elapsed time, which no two runs share, as 0.
std::map<std::string, std::string> baked_files(const std::string& folder) {
    std::map<std::string, std::string> files = folder_files(folder);
    if (auto result = files.find("result.json"); result != files.end()) {
        // Every elapsedMs value becomes 0, so files from two runs can be compared byte for byte.
        result->second = std::regex_replace(result->second, std::regex("\"elapsedMs\":[0-9]+"), "\"elapsedMs\":0");
    }
    return files;
}

TEST_F(DriverTest, FolderThatCannotBeLockedIsBakedUnguardedLikeALockedOne) {
    options.materials = {0, 1};
    options.id = true;
    // A normal locked run gives the reference result and files.
    auto locked = driver.run(options);
    ASSERT_TRUE(locked.ok()) << locked.error();
    const auto locked_files = baked_files(options.output);
    ASSERT_EQ(locked_files.size(), 7u);  // four maps, material colours, manifest, result
    for (const int error : {EBADF, ENOLCK, EINVAL, EOPNOTSUPP, ENOSYS}) {
        SCOPED_TRACE(error);
        fs::remove_all(options.output);
        BakeSystem system = machine_bake_system();
        // The lock call is replaced by one that returns this error number; for each of these five
        // the job bakes anyway and must match the locked run in result (elapsedMs copied over) and
        // in files.
        system.lockFolder = [error](int) { return error; };
        auto unguarded = driver.run(options, system);
        ASSERT_TRUE(unguarded.ok()) << unguarded.error();
        unguarded->elapsedMs = locked->elapsedMs;
        EXPECT_TRUE(*unguarded == *locked);
        EXPECT_TRUE(baked_files(options.output) == locked_files);
    }
    // Another holder, or storage that fails, still stops the job before it writes anything.
    for (const auto& [error, text] : {std::pair<int, std::string>{EWOULDBLOCK, "输出目录正被另一个任务使用"},
                                      std::pair<int, std::string>{EIO, "Input/output error (os error 5)"}}) {
        fs::remove_all(options.output);
        BakeSystem system = machine_bake_system();
        system.lockFolder = [error = error](int) { return error; };
        auto refused = driver.run(options, system);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), text);
        // Each refusal leaves the already created output folder empty.
        EXPECT_TRUE(fs::is_empty(options.output));
    }
}

TEST_F(DriverTest, ProgressEventsOfASmallJob) {
    options.id = true;
    options.materials = {1};
    // One material with uv and id selected gives mesh_map events for uv then id, a
    // material_complete event at 0.96, and two finalize events at 0.97 and 1.0.
    ASSERT_TRUE(driver.run(options).ok());
    // Wraps event data in the progress envelope with the job id cli-job.
    const auto progress = [](const std::string& data) {
        return "{\"data\":" + data + ",\"jobId\":\"cli-job\",\"type\":\"progress\"}\n";
    };
    const std::vector<std::string> expected = {
        progress(R"({"blockSize":null,"map":"uv","mapPosition":1,"mapTotal":2,"material":1,"materialPosition":1,)"
                 R"("materialTotal":1,"phase":"材质 1 · Metal · UV 线框","progress":0.048,"stage":"mesh_map"})"),
        progress(R"({"blockSize":null,"map":"id","mapPosition":2,"mapTotal":2,"material":1,"materialPosition":1,)"
                 R"("materialTotal":1,"phase":"材质 1 · Metal · 材质 ID","progress":0.528,"stage":"mesh_map"})"),
        progress(R"({"blockSize":null,"map":"","mapPosition":2,"mapTotal":2,"material":1,"materialPosition":1,)"
                 R"("materialTotal":1,"phase":"材质 1 · Metal · 已完成","progress":0.96,"stage":"material_complete"})"),
        progress(R"({"map":"","mapPosition":2,"mapTotal":2,"materialPosition":1,"materialTotal":1,)"
                 R"("phase":"整理贴图、模型与清单","progress":0.97,"stage":"finalize"})"),
        progress(R"({"map":"","mapPosition":2,"mapTotal":2,"materialPosition":1,"materialTotal":1,)"
                 R"("phase":"结果已就绪","progress":1.0,"stage":"finalize"})"),
    };
    EXPECT_EQ(driver.driver_lines(), expected);
    ASSERT_FALSE(driver.lines.empty());
    // The raw lines begin with a raster event, which is not among the events expected from
    // driver_lines().
    EXPECT_NE(driver.lines.front().find("\"stage\":\"raster\""), std::string::npos);
}

TEST_F(DriverTest, CurvatureAddsOnePreparationEventBeforeTheFirstMaterial) {
    options.curvature = true;
    options.materials = {1, 0};
    const auto result = driver.run(options);
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_FALSE(driver.lines.empty());
    // Curvature adds one prepare event at progress 0, labelled with the first selected material,
    // 1, and map 1 of 2.
    EXPECT_EQ(driver.lines.front(),
              R"({"data":{"blockSize":null,"map":"curvature","mapPosition":1,"mapTotal":2,"material":1,)"
              R"("materialPosition":1,"materialTotal":2,"phase":"分析曲率网格连接关系","progress":0.0,)"
              R"("stage":"prepare"},"jobId":"cli-job","type":"progress"})"
              "\n");
    EXPECT_TRUE(result->failures.empty());
    std::vector<std::pair<uint64_t, std::string>> files;
    for (const auto& f : result->files) files.emplace_back(f.material, f.kind);
    // Files follow the selection order, material 1 first; only material 0 also gets
    // curvature_unique and uv_unique_mask.
    EXPECT_EQ(files, (std::vector<std::pair<uint64_t, std::string>>{
                         {1, "uv"}, {1, "curvature"}, {0, "uv"}, {0, "curvature"}, {0, "curvature_unique"},
                         {0, "uv_unique_mask"}}));
}

TEST_F(DriverTest, FailedMaterialIsLabelledAndTheNextOneBaked) {
    options.id = true;
    options.materials = {2, 0, 0};
    const auto result = driver.run(options);
    ASSERT_TRUE(result.ok()) << result.error();
    // Material 2 has no pixel coverage, so it fails with its label and message while the loop goes
    // on to material 0.
    EXPECT_EQ(result->failures, (std::vector<std::string>{"材质 2 · Empty：所选材质没有像素覆盖"}));
    EXPECT_EQ(result->failedMaterials, (std::vector<uint64_t>{2}));
    EXPECT_FALSE(result->cancelled);
    // The failed material's uv file stays listed; material 0 is baked twice.
    std::vector<std::pair<uint64_t, std::string>> files;
    for (const auto& f : result->files) files.emplace_back(f.material, f.kind);
    EXPECT_EQ(files, (std::vector<std::pair<uint64_t, std::string>>{{2, "uv"}, {0, "uv"}, {0, "id"}, {0, "uv"}, {0, "id"}}));
    // Both bakes of material 0 use the same Wood_uv.png path.
    EXPECT_EQ(result->files[1].path, options.output + "/Wood_uv.png");
    // Coverage is recorded once per selection entry, the failed one included, giving three.
    EXPECT_EQ(result->uvCoverage.size(), 3u);
    EXPECT_EQ(result->selectedChannels, options.channels);
    ASSERT_EQ(result->artifacts.size(), 1u);
    EXPECT_EQ(result->artifacts[0].path, options.output + "/bake-manifest.json");
    EXPECT_EQ(result->jobId, "file-job");
    EXPECT_EQ(result->directory, options.output);
}

TEST_F(DriverTest, SourceUvDefectsWarnOnlyWhenASurfaceMapIsSelected) {
    options.materials = {1};
    options.channels = {{1, 7}};  // Metal has no UV set 7: its one triangle is a defect
    // Metal's triangle has no UV set 7, yet with only the uv wireframe selected no warning or
    // failure is raised.
    const auto uv_only = driver.run(options);
    ASSERT_TRUE(uv_only.ok()) << uv_only.error();
    EXPECT_TRUE(uv_only->warnings.empty());
    EXPECT_TRUE(uv_only->failures.empty());

    options.id = true;
    const auto with_id = driver.run(options);
    ASSERT_TRUE(with_id.ok()) << with_id.error();
    // With id selected the defect count is reported as a warning, and the material also fails for
    // lack of coverage.
    EXPECT_EQ(with_id->warnings, (std::vector<std::string>{"材质 1 · Metal：源 UV 有 1 处缺陷（缺失/坐标无效或过大），"
                                                           "已按原样烘焙，问题区域可能出现空洞"}));
    EXPECT_EQ(with_id->failures, (std::vector<std::string>{"材质 1 · Metal：所选材质没有像素覆盖"}));
    ASSERT_EQ(with_id->files.size(), 1u);  // the empty wireframe stays listed
    EXPECT_EQ(with_id->files[0].kind, "uv");
}

TEST_F(DriverTest, CancelBeforeTheFirstMaterialListsEverySelectedMaterial) {
    write_file(dir.file("cancel"), "");
    options.id = true;
    options.materials = {1, 0, 1};
    const auto result = driver.run(options);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->cancelled);
    // The cancel file exists before the first material, so every selected material is failed,
    // sorted and listed once, and no progress line is emitted.
    EXPECT_EQ(result->failedMaterials, (std::vector<uint64_t>{0, 1}));
    EXPECT_TRUE(result->failures.empty());
    EXPECT_TRUE(driver.lines.empty());
    // Material colours, manifest and result.json are still written, and the colour rows keep the
    // selection's order and duplicates.
    EXPECT_EQ(read_file(options.output + "/material-colors.json"),
              R"([{"material":1,"name":" Metal ","rgba":[60,110,242,255]},)"
              R"({"material":0,"name":"Wood","rgba":[158,55,121,255]},)"
              R"({"material":1,"name":" Metal ","rgba":[60,110,242,255]}])");
    EXPECT_TRUE(fs::exists(options.output + "/bake-manifest.json"));
    EXPECT_NE(read_file(options.output + "/result.json").find("\"cancelled\":true"), std::string::npos);
}

TEST_F(DriverTest, CancelDuringAMaterialEndsTheLoopAfterIt) {
    const struct {
        std::vector<uint64_t> materials;
        std::vector<uint64_t> failed;
        size_t failures;
    } cases[] = {
        {{0, 1, 3}, {1, 3}, 0},
        {{2, 1, 0}, {0, 1, 2}, 1},  // material 2 failed before the cancel; 0 was never started
    };
    options.id = true;
    for (const auto& c : cases) {
        fs::remove(dir.file("cancel"));
        fs::remove_all(options.output);
        options.materials = c.materials;
        // Writes the cancel file when material 1's phase line shown here is emitted, so the job
        // stops after material 1 and none of its files are kept.
        driver.on_line = [&](const std::string& line) {
            if (line.find("材质 1 · Metal · 准备 UV 像素") != std::string::npos) write_file(dir.file("cancel"), "");
        };
        const auto result = driver.run(options);
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_TRUE(result->cancelled);
        EXPECT_EQ(result->failedMaterials, c.failed);
        EXPECT_EQ(result->failures.size(), c.failures);
        for (const auto& f : result->files) EXPECT_NE(f.material, 1u);
    }
}

TEST_F(DriverTest, ManifestListsNoArtifactsWhileTheFinalResultListsIt) {
    options.materials = {0};
    options.channels = {{0, 0}, {10, 2}};
    const auto result = driver.run(options);
    ASSERT_TRUE(result.ok()) << result.error();
    const std::string manifest = read_file(options.output + "/bake-manifest.json");
    // The written manifest's own artifacts list is empty, while result.json lists the manifest
    // with its full path; selectedChannels appear in both, keyed by material number as text.
    EXPECT_TRUE(manifest.starts_with(R"({"artifacts":[],"bakeSettings":{)")) << manifest;
    EXPECT_NE(manifest.find(R"("selectedChannels":{"0":0,"10":2})"), std::string::npos);
    EXPECT_NE(manifest.find(R"("textures":[{"file":"Wood_uv.png","kind":"uv","material":0}])"), std::string::npos);
    const std::string record = read_file(options.output + "/result.json");
    EXPECT_NE(record.find(R"("artifacts":[{"kind":"manifest","path":")" + options.output + "/bake-manifest.json\"}]"),
              std::string::npos)
        << record;
    EXPECT_NE(record.find(R"("selectedChannels":{"0":0,"10":2})"), std::string::npos) << record;
}

TEST_F(DriverTest, DenoiserIsLoadedOnlyForAmbientOcclusion) {
    options.denoise = true;
    // With denoise but no ao nothing is loaded and no oidnDir is needed.
    EXPECT_TRUE(driver.run(options).ok());  // no ao: nothing loaded, no folder needed

    options.ao = true;
    auto missing_dir = driver.run(options);
    ASSERT_FALSE(missing_dir.ok());
    // With ao, a missing oidnDir is refused, then a folder without libOpenImageDenoise.so.
    EXPECT_EQ(missing_dir.error(), "已启用 AI 降噪但缺少降噪组件目录");

    options.oidnDir = dir.path();
    auto missing_library = driver.run(options);
    ASSERT_FALSE(missing_library.ok());
    EXPECT_EQ(missing_library.error(), "降噪组件不存在：" + dir.path() + "/libOpenImageDenoise.so");

    options.oidnDir = std::string(VEKO_FAKE_DENOISER_DIR) + "/complete";
    const auto cwd = fs::current_path();
    auto loaded = driver.run(options);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    // The library under VEKO_FAKE_DENOISER_DIR/complete loads, and the working directory must be
    // the same afterwards.
    EXPECT_EQ(fs::current_path(), cwd);
}

}  // namespace
}  // namespace veko::testing
