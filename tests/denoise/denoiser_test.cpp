/*
 * Checks load_denoiser and denoise_scalar_map against a fake library built into two folders: one
 * complete, one without oidnSetFilterBool. A failed load must name the full library path and leave
 * the working directory as it was. ScriptedFailure sets an environment variable that makes one
 * step of the fake fail; each such failure must give its exact message and leave the input values
 * untouched. Successful runs check that only output channel 0 of the fake's clamped 3×3 box blur
 * is copied back into the values.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "denoise/denoiser.hpp"
#include "helpers/run_worker.hpp"

namespace veko {
namespace {

// VEKO_FAKE_DENOISER_DIR is a macro supplied by the build; each subfolder holds one build of the
// fake library.
const std::string kComplete = std::string(VEKO_FAKE_DENOISER_DIR) + "/complete";
const std::string kWithoutFilterBool = std::string(VEKO_FAKE_DENOISER_DIR) + "/no_filter_bool";

// Sets FAKE_DENOISER_FAIL for the lifetime of the value.
struct ScriptedFailure {
    // The overwrite flag 1 replaces any earlier value. The fake reads the variable on every call,
    // so the failure lasts only while this value lives, and the destructor clears it before the
    // next loop pass.
    explicit ScriptedFailure(const char* step) { ::setenv("FAKE_DENOISER_FAIL", step, 1); }
    ~ScriptedFailure() { ::unsetenv("FAKE_DENOISER_FAIL"); }
};

// A trailing slash is not doubled in the reported path. A plain file or an absent folder is
// reported the same way. For the NUL case, the whole string, NUL included, is kept and extended
// rather than cut at the NUL.
TEST(Denoiser, MissingLibraryNamesTheFullPath) {
    testing::TempDir dir;
    testing::write_file(dir.file("plain-file"), "x");
    const struct {
        std::string dir;
        std::string path;
    } cases[] = {
        {dir.path(), dir.path() + "/libOpenImageDenoise.so"},
        {dir.path() + "/", dir.path() + "/libOpenImageDenoise.so"},
        {dir.file("plain-file"), dir.file("plain-file") + "/libOpenImageDenoise.so"},
        {dir.file("absent"), dir.file("absent") + "/libOpenImageDenoise.so"},
        // Up to its NUL byte the path names a real library, but as a whole it names no file.
        {kComplete + "/libOpenImageDenoise.so" + std::string(1, '\0'),
         kComplete + "/libOpenImageDenoise.so" + std::string(1, '\0') + "/libOpenImageDenoise.so"},
    };
    for (const auto& c : cases) {
        // The working directory is taken again on each pass because even a failed load must leave
        // it unchanged.
        const auto cwd = std::filesystem::current_path();
        auto loaded = load_denoiser(c.dir);
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error(), "降噪组件不存在：" + c.path);
        EXPECT_EQ(std::filesystem::current_path(), cwd);
    }
}

// A file with the library's name but no valid content gets past the existence check and fails in
// the loader, whose text follows the prefix.
TEST(Denoiser, LibraryThatCannotBeLoadedGivesTheLoaderText) {
    testing::TempDir dir;
    testing::write_file(dir.file("libOpenImageDenoise.so"), "not a shared object");
    auto loaded = load_denoiser(dir.path());
    ASSERT_FALSE(loaded.ok());
    EXPECT_TRUE(loaded.error().starts_with("无法加载降噪组件：")) << loaded.error();
    EXPECT_NE(loaded.error().find(dir.file("libOpenImageDenoise.so")), std::string::npos) << loaded.error();
}

// The inner scope makes release and destruction of the loaded value happen before the last check.
TEST(Denoiser, LoadingKeepsTheWorkingDirectory) {
    const auto cwd = std::filesystem::current_path();
    {
        auto loaded = load_denoiser(kComplete);
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        EXPECT_EQ(std::filesystem::current_path(), cwd);
        release_denoiser(std::move(*loaded));
    }
    EXPECT_EQ(std::filesystem::current_path(), cwd);
}

// Loading succeeds without oidnSetFilterBool; the missing symbol is only reported when denoising,
// by name, with the values left as they were.
TEST(Denoiser, MissingEntryPointIsAnIncompleteLibrary) {
    auto loaded = load_denoiser(kWithoutFilterBool);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    std::vector<float> values(4, 0.5f);
    const Status status = denoise_scalar_map(*loaded, values, 2, 2);
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().starts_with("降噪组件不完整：")) << status.error();
    EXPECT_NE(status.error().find("oidnSetFilterBool"), std::string::npos) << status.error();
    EXPECT_EQ(values, std::vector<float>(4, 0.5f));
}

TEST(Denoiser, FilterOutputChannelZeroReplacesTheValues) {
    auto loaded = load_denoiser(kComplete);
    ASSERT_TRUE(loaded.ok()) << loaded.error();

    // The fake filter is a 3×3 box blur with clamped edges.
    std::vector<float> values = {9, 0, 0,  //
                                 0, 0, 0,  //
                                 0, 0, 18};
    ASSERT_TRUE(denoise_scalar_map(*loaded, values, 3, 3).ok());
    // Worked numbers: pixel (0,0) counts the 9 four times after clamping, so 36/9 = 4; pixel (1,0)
    // counts it twice, 18/9 = 2; the centre sums 9 + 18, 27/9 = 3; pixel (2,2) counts the 18 four
    // times, 72/9 = 8.
    EXPECT_EQ(values, (std::vector<float>{4, 2, 0, 2, 3, 4, 0, 4, 8}));

    std::vector<float> constant(16, 0.25f);
    // Nine samples of 0.25 sum to exactly 2.25, and 2.25/9 is exactly 0.25, so a uniform map comes
    // back unchanged with exact equality.
    ASSERT_TRUE(denoise_scalar_map(*loaded, constant, 4, 4).ok());
    EXPECT_EQ(constant, std::vector<float>(16, 0.25f));

    // Fewer values than pixels: the missing ones count as 0 and nothing is written past the end.
    std::vector<float> backing = {9, 9, 9, 9, 9, 9, 7};
    // The span covers rows 0 and 1 of a 3×3 map. Row 0 sees only 9s, giving 81/9 = 9; row 1 sees
    // six 9s, giving 54/9 = 6. Row 2 is never written back, so the seventh element keeps its 7.
    ASSERT_TRUE(denoise_scalar_map(*loaded, std::span<float>(backing.data(), 6), 3, 3).ok());
    EXPECT_EQ(backing, (std::vector<float>{9, 9, 9, 6, 6, 6, 7}));
}

// The "_silent" steps fail without an error code and give the bare prefix. "no_message" has a code
// but no text, so a placeholder stands in its place. Whenever a code exists, it follows in
// parentheses.
TEST(Denoiser, DeviceAndFilterErrorsGiveTheirMessages) {
    auto loaded = load_denoiser(kComplete);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const struct {
        const char* step;
        std::string message;
    } cases[] = {
        {"new_device", "降噪组件初始化失败：no device of this type（OIDN 错误码 1）"},
        {"new_device_silent", "降噪组件初始化失败"},
        {"commit_device", "降噪设备初始化失败：unsupported hardware（OIDN 错误码 5）"},
        {"commit_device_no_message", "降噪设备初始化失败：未提供错误详情（OIDN 错误码 7）"},
        {"new_filter", "无法创建 AI 降噪滤镜：filter type unknown（OIDN 错误码 2）"},
        {"new_filter_silent", "无法创建 AI 降噪滤镜"},
        {"commit_filter", "AI 降噪滤镜初始化失败：image size mismatch（OIDN 错误码 3）"},
        {"execute", "AI 降噪执行出错：out of memory \xEF\xBF\xBD（OIDN 错误码 4）"},
    };
    for (const auto& c : cases) {
        ScriptedFailure failure(c.step);
        std::vector<float> values = {1, 2, 3, 4};
        const Status status = denoise_scalar_map(*loaded, values, 2, 2);
        ASSERT_FALSE(status.ok()) << c.step;
        EXPECT_EQ(status.error(), c.message);
        // Whichever step fails, the caller's values keep their original contents.
        EXPECT_EQ(values, (std::vector<float>{1, 2, 3, 4})) << c.step;
    }
}

}  // namespace
}  // namespace veko
