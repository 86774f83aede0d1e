/*
 * Writes PNG maps through the savers and decodes them with libpng. save_mesh_map adds each saved
 * file to the JobResult and rewrites result.json in the output folder, and each test checks both.
 * A wrong sample count writes and records nothing, and a missing folder returns the PNG saver's
 * error text. When result.json cannot be replaced, the map and its record stay in place.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>

#include "bake/map_files.hpp"
#include "helpers/run_worker.hpp"
#include "png/png_reading.hpp"

namespace veko::testing {
namespace {

// The file decoded by libpng; pixels with 16-bit samples little-endian, as the savers were given them.
LibpngRead decode_png(const std::string& path) { return read_with_libpng(read_file(path)); }

// Low byte first, matching the byte order in which the decoded 16-bit pixels are returned.
std::vector<uint8_t> little_endian(const std::vector<uint16_t>& samples) {
    std::vector<uint8_t> bytes;
    for (uint16_t s : samples) {
        bytes.push_back(static_cast<uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<uint8_t>(s >> 8));
    }
    return bytes;
}

// The resolution is the edge length of a square map, so resolution 2 means 2×2 pixels and 16 RGBA
// samples.
Options output_options(const TempDir& dir, uint32_t resolution) {
    Options options;
    options.output = dir.path();
    options.resolution = resolution;
    return options;
}

TEST(MeshMapFiles, SavesRecordsAndRewritesResult) {
    TempDir dir;
    const Options options = output_options(dir, 2);
    JobResult result;
    result.jobId = "j";
    const Rgba8Samples eight{1, 2, 3, 255, 4, 5, 6, 255, 0, 0, 0, 0, 128, 128, 255, 255};
    // The file is named after the material, then "_", then the kind, in the output folder; the
    // record holds the index 3, the kind and the full path.
    ASSERT_TRUE(save_mesh_map(options, result, 3, "Wood", "world_normal", eight).ok());

    const std::string path = dir.file("Wood_world_normal.png");
    EXPECT_EQ(result.files, (std::vector<MaterialArtifact>{{3, "world_normal", path}}));
    const LibpngRead png8 = decode_png(path);
    ASSERT_EQ(png8.error, "");
    EXPECT_EQ(png8.width, 2u);
    EXPECT_EQ(png8.bits, 8);
    EXPECT_EQ(png8.colour_type, PNG_COLOR_TYPE_RGBA);
    EXPECT_EQ(png8.pixels, eight);
    const std::string record = read_file(dir.file("result.json"));
    EXPECT_NE(record.find("\"kind\":\"world_normal\""), std::string::npos) << record;
    EXPECT_NE(record.find("Wood_world_normal.png"), std::string::npos) << record;

    // A second map in 16 bits (with one sample more than needed): result.json now lists both.
    Rgba16Samples sixteen(2 * 2 * 4 + 1, 0);
    // The factor 4099 makes high and low bytes differ, so a swapped byte order would show. The
    // extra seventeenth value, 16 × 4099, wraps to 48 and is never saved.
    for (size_t i = 0; i < sixteen.size(); ++i) sixteen[i] = static_cast<uint16_t>(i * 4099);
    ASSERT_TRUE(save_mesh_map(options, result, 3, "Wood", "position_unique", sixteen).ok());
    const LibpngRead png16 = decode_png(dir.file("Wood_position_unique.png"));
    ASSERT_EQ(png16.error, "");
    EXPECT_EQ(png16.bits, 16);
    sixteen.pop_back();
    EXPECT_EQ(png16.pixels, little_endian(sixteen));
    EXPECT_EQ(result.files.size(), 2u);
    EXPECT_NE(read_file(dir.file("result.json")).find("Wood_position_unique.png"), std::string::npos);
}

TEST(MeshMapFiles, Failures) {
    TempDir dir;
    JobResult result;
    // One sample short: nothing written, nothing recorded.
    Options options = output_options(dir, 2);
    // 15 samples against the 16 required by 2×2 RGBA gives the size error, at either width.
    auto saved = save_mesh_map(options, result, 0, "S", "position", Rgba8Samples(15, 0));
    EXPECT_EQ(saved.error(), "Mesh Map 图像尺寸错误");
    saved = save_mesh_map(options, result, 0, "S", "position", Rgba16Samples(15, 0));
    EXPECT_EQ(saved.error(), "Mesh Map 图像尺寸错误");
    EXPECT_FALSE(std::filesystem::exists(dir.file("S_position.png")));
    EXPECT_TRUE(result.files.empty());

    // A missing output folder: the PNG saver's text, nothing recorded.
    Options missing = output_options(dir, 2);
    missing.output = dir.file("no/such/folder");
    saved = save_mesh_map(missing, result, 0, "S", "position", Rgba8Samples(16, 0));
    EXPECT_FALSE(saved.ok());
    EXPECT_NE(saved.error().find("(os error"), std::string::npos) << saved.error();
    EXPECT_TRUE(result.files.empty());

    // result.json cannot be replaced (a folder stands there): the map and its record stay.
    std::filesystem::create_directory(dir.file("result.json"));
    saved = save_mesh_map(options, result, 0, "S", "position", Rgba8Samples(16, 0));
    EXPECT_FALSE(saved.ok());
    EXPECT_TRUE(std::filesystem::exists(dir.file("S_position.png")));
    EXPECT_EQ(result.files.size(), 1u);
}

TEST(GrayMapFiles, EightAndSixteenBits) {
    TempDir dir;
    const NearestCoveredIndex nearest{0, 0, kNoCoveredPixel, 3};
    const std::vector<float> values{0.5f, 0, 0, 1.0f};
    // Worked: 0.5 dithers to 127 and margin pixel 1, copying pixel 0, gets 128 from its own
    // offset; the background pixel takes 1.0 → 255; 1.0 gives 255.
    ASSERT_TRUE(save_gray_map(dir.file("ao.png"), 2, 8, nearest, values, 1.0f).ok());
    const LibpngRead png8 = decode_png(dir.file("ao.png"));
    ASSERT_EQ(png8.error, "");
    EXPECT_EQ(png8.colour_type, PNG_COLOR_TYPE_GRAY);
    EXPECT_EQ(png8.bits, 8);
    EXPECT_EQ(png8.pixels, (std::vector<uint8_t>{127, 128, 255, 255}));

    // At 16 bits there is no dither, so both 0.5 pixels give 32768; pixel 1's own value 0 is
    // ignored because it copies pixel 0; the background pixel takes 0.0.
    ASSERT_TRUE(save_gray_map(dir.file("thickness.png"), 2, 16, nearest, values, 0.0f).ok());
    const LibpngRead png16 = decode_png(dir.file("thickness.png"));
    ASSERT_EQ(png16.error, "");
    EXPECT_EQ(png16.bits, 16);
    EXPECT_EQ(png16.pixels, little_endian({32768, 32768, 0, 65535}));

    // Resolution 3 needs 9 values but only 4 are given; the error comes before any file is
    // created.
    EXPECT_EQ(save_gray_map(dir.file("short.png"), 3, 8, nearest, values, 1.0f).error(), "灰度 Mesh Map 尺寸错误");
    EXPECT_FALSE(std::filesystem::exists(dir.file("short.png")));
}

}  // namespace
}  // namespace veko::testing
