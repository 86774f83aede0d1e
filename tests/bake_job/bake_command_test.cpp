/*
 * Runs the worker's bake command as a process on a temporary folder holding the sample model, then
 * checks its exit code, its stdout event lines and the PNG, result.json and manifest files it
 * writes. CommandTest writes the model once in SetUp and rewrites job.json from the current
 * options on every bake call, so each test changes options before calling bake. The tests cover
 * both bit depths, shared-UV outputs and warnings, error events, a held output folder and a
 * cancelled job.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "bake_fixture.hpp"
#include "helpers/held_folder_lock.hpp"
#include "png/png_reading.hpp"

namespace veko::testing {
namespace {

namespace fs = std::filesystem;

struct CommandTest : ::testing::Test {
    TempDir dir;
    Options options = sample_options(dir);
    void SetUp() override { write_model_json(dir.file("model.json"), sample_model()); }

    // Writes job.json from options at call time, then runs "bake <job.json>" followed by extra, by
    // default the job id job-7; passing {} leaves the id out.
    WorkerRun bake(const std::vector<std::string>& extra = {"job-7"}) {
        write_file(dir.file("job.json"), job_file_text(options));
        std::vector<std::string> args = {"bake", dir.file("job.json")};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_worker(args);
    }
};

// Samples of pixel (x, y) of a decoded RGBA image (16-bit samples as numbers).
std::array<uint32_t, 4> rgba_at(const LibpngRead& png, uint32_t x, uint32_t y) {
    std::array<uint32_t, 4> out{};
    // Any image that is not 512×512 RGBA reads as all zeros, so a wrong file fails the comparisons
    // instead of indexing past its pixels.
    if (png.width != 512 || png.height != 512 || png.colour_type != 6) return out;
    const size_t bytes = png.bits == 16 ? 2 : 1;
    const size_t at = (size_t{y} * png.width + x) * 4 * bytes;
    for (size_t c = 0; c < 4; ++c) {
        // For 16-bit samples the byte at the even offset is the low byte, so bytes 0x00 0x80 read
        // as 32768.
        out[c] = bytes == 2 ? png.pixels[at + c * 2] | uint32_t{png.pixels[at + c * 2 + 1]} << 8 : png.pixels[at + c];
    }
    return out;
}

// Records, without stopping the test, a decode error or a size or depth other than 512×512 at the
// given bits.
LibpngRead decoded(const std::string& path, int bits) {
    LibpngRead png = read_with_libpng(read_file(path));
    EXPECT_EQ(png.error, "") << path;
    EXPECT_EQ(png.width, 512u) << path;
    EXPECT_EQ(png.height, 512u) << path;
    EXPECT_EQ(png.bits, bits) << path;
    return png;
}

TEST_F(CommandTest, TwoMaterialsBakeEveryCpuMapAtBothDepths) {
    options.id = options.normal = options.worldNormal = options.position = true;
    options.materials = {0, 1};
    // Each depth bakes into an emptied folder; id, normal and uv maps stay 8-bit, while world
    // normal and position follow options.bits.
    for (const uint8_t bits : {uint8_t{8}, uint8_t{16}}) {
        SCOPED_TRACE(int{bits});
        options.bits = bits;
        fs::remove_all(options.output);
        const WorkerRun run = bake();
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        const auto lines = run.lines();
        ASSERT_GE(lines.size(), 3u);
        // The last three lines are the 0.97 and 1.0 progress events and then the result event.
        EXPECT_NE(lines[lines.size() - 3].find("\"progress\":0.97,"), std::string::npos);
        EXPECT_NE(lines[lines.size() - 2].find("\"progress\":1.0,"), std::string::npos);
        EXPECT_NE(lines.back().find(R"("cancelled":false,"deviceUsed":null,"directory":")"), std::string::npos)
            << lines.back();
        EXPECT_TRUE(lines.back().ends_with(R"("jobId":"job-7","type":"result"})")) << lines.back();

        const uint32_t full = bits == 16 ? 65535 : 255;
        const uint32_t half = bits == 16 ? 32768 : 128;
        const std::array<uint32_t, 4> none{0, 0, 0, 0};
        // Wood covers pixels 128…383 on both axes: (256, 256) is covered, (125, 256) lies in the 4-pixel
        // margin, (10, 300) is background.
        const auto id = decoded(options.output + "/Wood_id.png", 8);
        EXPECT_EQ(rgba_at(id, 256, 256), (std::array<uint32_t, 4>{158, 55, 121, 255}));
        EXPECT_EQ(rgba_at(id, 125, 256), (std::array<uint32_t, 4>{158, 55, 121, 255}));
        EXPECT_EQ(rgba_at(id, 10, 300), none);
        const auto metal_id = decoded(options.output + "/Metal_id.png", 8);
        EXPECT_EQ(rgba_at(metal_id, 40, 470), (std::array<uint32_t, 4>{60, 110, 242, 255}));
        EXPECT_EQ(rgba_at(metal_id, 256, 256), none);

        const auto normal = decoded(options.output + "/Wood_normal.png", 8);
        EXPECT_EQ(rgba_at(normal, 256, 256), (std::array<uint32_t, 4>{128, 128, 255, 255}));
        EXPECT_EQ(rgba_at(normal, 125, 256), (std::array<uint32_t, 4>{128, 128, 255, 255}));
        EXPECT_EQ(rgba_at(normal, 10, 300), none);

        const auto world = decoded(options.output + "/Wood_world_normal.png", bits);
        EXPECT_EQ(rgba_at(world, 256, 256), (std::array<uint32_t, 4>{half, half, full, full}));
        EXPECT_EQ(rgba_at(world, 125, 256), (std::array<uint32_t, 4>{half, half, full, full}));
        EXPECT_EQ(rgba_at(world, 10, 300)[3], 0u);

        // Position = (u, v, 0.5) within bounds (0, 0, 0)–(1, 1, 1), sampled at pixel centres; the margin
        // pixel shows its nearest covered pixel (128, 256).
        const auto position = decoded(options.output + "/Wood_position.png", bits);
        // u and v come from pixel centres with v flipped, so x = 256 gives u = 256.5 / 512 ≈
        // 0.501, about 127.8 at 8 bits; the tolerance of 1 absorbs rounding.
        const auto expect_position = [&](uint32_t x, uint32_t source_x, uint32_t y) {
            const auto p = rgba_at(position, x, y);
            const double u = (source_x + 0.5) / 512.0;
            const double v = 1.0 - (y + 0.5) / 512.0;
            EXPECT_NEAR(p[0], u * full, 1.0) << x;
            EXPECT_NEAR(p[1], v * full, 1.0) << x;
            EXPECT_NEAR(p[2], 0.5 * full, 1.0) << x;
            EXPECT_EQ(p[3], full) << x;
        };
        expect_position(256, 256, 256);
        expect_position(125, 128, 256);
        // Row 140 lies inside Wood's coverage of rows 128…383.
        expect_position(300, 300, 140);
        EXPECT_EQ(rgba_at(position, 10, 300)[3], 0u);

        const auto wire = decoded(options.output + "/Metal_uv.png", 8);
        EXPECT_EQ(rgba_at(wire, 300, 100), none);

        // Metal's single triangle shares no pixel: no unique variants and no mask. Wood's two triangles
        // share the pixels along their diagonal: unique variants and a mask, but too few for the warning.
        EXPECT_FALSE(fs::exists(options.output + "/Metal_world_normal_unique.png"));
        EXPECT_FALSE(fs::exists(options.output + "/Metal_uv_unique_mask.png"));
        EXPECT_TRUE(fs::exists(options.output + "/Wood_position_unique.png"));
        EXPECT_TRUE(fs::exists(options.output + "/Wood_uv_unique_mask.png"));
        EXPECT_NE(lines.back().find(R"("warnings":[])"), std::string::npos);
        const std::string record = read_file(options.output + "/result.json");
        EXPECT_NE(record.find("Metal_position.png"), std::string::npos);
        EXPECT_NE(record.find(R"("kind":"manifest")"), std::string::npos);
        EXPECT_TRUE(fs::exists(options.output + "/material-colors.json"));
    }
}

// Material 3 alone with world normal only, so the warning carries the geometric-map advice rather
// than the AO/curvature/thickness one.
TEST_F(CommandTest, SharedPixelsGetUniqueVariantsAMaskAndAWarning) {
    options.materials = {3};
    options.uv = false;
    options.worldNormal = true;
    const WorkerRun run = bake();
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    // Material 3 covers the square 256…383 twice.
    const std::string warning =
        "材质 3 · Shared：100% 的 UV 像素被多个面共用；原生 UV 保持不变，AO/厚度/位置等数据图在这些区域只能表示其中一个面。"
        "请使用附带的 UV 唯一映射蒙版限制几何图的作用范围";
    EXPECT_NE(run.out.find("\"warnings\":[\"" + warning + "\"]"), std::string::npos) << run.out;
    const auto unique = decoded(options.output + "/Shared_world_normal_unique.png", 8);
    // Inside the shared square the unique variant keeps the colour but has alpha 0.
    EXPECT_EQ(rgba_at(unique, 300, 300), (std::array<uint32_t, 4>{128, 128, 255, 0}));
    const auto mask = read_with_libpng(read_file(options.output + "/Shared_uv_unique_mask.png"));
    ASSERT_EQ(mask.error, "");
    // The mask is single-channel grey with one byte per pixel, and a shared pixel reads 0.
    EXPECT_EQ(mask.colour_type, 0);
    EXPECT_EQ(mask.pixels.size(), 512u * 512u);
    EXPECT_EQ(mask.pixels[300 * 512 + 300], 0);
    const std::string record = read_file(options.output + "/result.json");
    const size_t unique_at = record.find(R"("kind":"world_normal_unique")");
    const size_t mask_at = record.find(R"("kind":"uv_unique_mask")");
    EXPECT_NE(unique_at, std::string::npos);
    EXPECT_NE(mask_at, std::string::npos);
    // result.json lists the unique map before the mask.
    EXPECT_LT(unique_at, mask_at);
}

TEST_F(CommandTest, ErrorsEndWithTheErrorEventAndExitCodeOne) {
    const WorkerRun missing = run_worker({"bake", dir.file("absent.json"), "j"});
    EXPECT_EQ(missing.exit_code, 1);
    // The OS error text is passed through with the job id given as the third argument.
    EXPECT_EQ(missing.out, R"x({"error":"No such file or directory (os error 2)","jobId":"j","type":"error"})x" "\n");

    write_file(dir.file("broken.json"), "{\"jobId\":");
    const WorkerRun broken = run_worker({"bake", dir.file("broken.json"), "j"});
    EXPECT_EQ(broken.exit_code, 1);
    // A truncated job file gives a parse error naming its position.
    EXPECT_NE(broken.out.find(" at line 1 column"), std::string::npos) << broken.out;

    // Without a job id the events carry an empty one; the selection is refused before the model is read.
    options.materials.clear();
    options.modelPath = dir.file("absent-model.json");
    const WorkerRun unselected = bake({});
    EXPECT_EQ(unselected.exit_code, 1);
    EXPECT_EQ(unselected.out, R"({"error":"请选择材质和输出类型","jobId":"","type":"error"})" "\n");

    options.materials = {0};
    options.modelPath = dir.file("model.json");
    // Margin 129 is refused by the parameter check, after the model has been found.
    options.margin = 129;
    const WorkerRun invalid = bake();
    EXPECT_EQ(invalid.out, R"({"error":"烘焙参数不合法","jobId":"job-7","type":"error"})" "\n");

    options.margin = 4;
    options.ao = options.denoise = true;
    options.oidnDir = dir.path();
    const WorkerRun no_denoiser = bake();
    EXPECT_EQ(no_denoiser.exit_code, 1);
    // Denoising with ao looks for libOpenImageDenoise.so in oidnDir; the temp folder lacks it.
    EXPECT_EQ(no_denoiser.out, R"({"error":"降噪组件不存在：)" + dir.path() +
                                   R"(/libOpenImageDenoise.so","jobId":"job-7","type":"error"})" "\n");
    // The output folder already exists when the missing denoiser is reported, so that check runs
    // after the folder is created.
    EXPECT_TRUE(fs::is_directory(options.output));
}

// While HeldFolderLock holds the folder the job is refused, writing nothing to stderr or the
// folder; once the scope releases it, the same bake succeeds.
TEST_F(CommandTest, OutputFolderHeldByAnotherJobIsRefusedWithoutWritingAnything) {
    fs::create_directories(options.output);
    {
        const HeldFolderLock other_job(options.output);
        const WorkerRun refused = bake();
        EXPECT_EQ(refused.exit_code, 1);
        EXPECT_EQ(refused.out, R"({"error":"输出目录正被另一个任务使用","jobId":"job-7","type":"error"})" "\n");
        EXPECT_EQ(refused.err, "");
        EXPECT_TRUE(fs::is_empty(options.output));
    }
    const WorkerRun after = bake();
    EXPECT_EQ(after.exit_code, 0) << after.out;
}

TEST_F(CommandTest, CancelledJobEndsWithItsResultEvent) {
    // The cancel file exists before the job starts, so the result event is the only line, and both
    // selected materials are listed as failed in sorted order.
    write_file(dir.file("cancel"), "");
    options.materials = {1, 0};
    const WorkerRun run = bake();
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    ASSERT_EQ(run.lines().size(), 1u) << run.out;
    EXPECT_NE(run.out.find(R"("cancelled":true,)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(R"("failedMaterials":[0,1])"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace veko::testing
