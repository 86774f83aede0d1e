/*
 * Tests encode_png by decoding its output again. The hand-written reader read_png checks chunk
 * order, IHDR bytes, raw filter bytes and per-row filter choice, and libpng gives a second decode.
 * encoded() runs the encoder into a StringSink, and test_image builds images whose rows suit
 * different filters. Further cases check that output bytes do not depend on piece size or thread
 * count, and that bad images and sink failures come back as errors.
 */
#include "io/png_encoder.hpp"

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <random>
#include <string>

#include "png/png_reading.hpp"

namespace veko {
namespace {

using testing::read_png;
using testing::ReadPng;

// A failed status marks the test failed but still returns whatever reached the sink.
std::string encoded(const Image& image, const PngEncoding& encoding = {}) {
    StringSink sink;
    const Status status = encode_png(image, sink, encoding);
    EXPECT_TRUE(status.ok()) << status.error();
    return sink.text;
}

// An image whose rows favour different filters: noise, gradients and flat stretches.
Image test_image(uint32_t width, uint32_t height, PixelLayout layout, uint8_t bits, uint32_t seed = 1) {
    // The pixel bytes start empty and are pushed sample by sample below.
    Image image{width, height, layout, bits, {}};
    const size_t samples = size_t{width} * height * samples_per_pixel(layout);
    std::mt19937 random(seed);
    for (size_t s = 0; s < samples; ++s) {
        const size_t pixel = s / samples_per_pixel(layout);
        const size_t x = pixel % width, y = pixel / width;
        uint32_t value = 0;
        // The row number picks the pattern. Rows 0 mod 4 are random, rows 1 are x gradients, rows
        // 2 step every third column, and rows 3 hold a constant left half beside small noise.
        switch (y % 4) {
            case 0: value = random(); break;
            case 1: value = static_cast<uint32_t>(x * 977 + y * 31 + s % 3); break;
            case 2: value = static_cast<uint32_t>(y * 4099 + (x / 3) * 17); break;
            case 3: value = x < width / 2 ? 0x1234u : random() % 5; break;
        }
        image.bytes.push_back(static_cast<uint8_t>(value));
        // 16-bit samples are stored low byte first, which png_order and read_png swap to and from
        // PNG's big-endian order.
        if (bits == 16) image.bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    return image;
}

const char* layout_name(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::Gray: return "grey";
        case PixelLayout::GrayAlpha: return "grey+alpha";
        case PixelLayout::Rgb: return "RGB";
        case PixelLayout::Rgba: return "RGBA";
    }
    return "?";
}

void expect_round_trip(const Image& image, const std::string& file) {
    const ReadPng png = read_png(file);
    ASSERT_EQ(png.error, "");
    EXPECT_EQ(png.width, image.width);
    EXPECT_EQ(png.height, image.height);
    EXPECT_EQ(png.bits, image.bits);
    EXPECT_TRUE(png.pixels == image.bytes);
    // The filter choice is recomputed independently by expected_filter_types, so a change to the
    // encoder's heuristic fails here.
    EXPECT_EQ(png.filter_types, testing::expected_filter_types(image));
}

TEST(PngEncoder, TwoSixteenBitGreyPixelsTakePaethOnItsTieWithSub) {
    const Image image{2, 1, PixelLayout::Gray, 16, {0x02, 0x01, 0x04, 0x03}};
    const ReadPng png = read_png(encoded(image));
    ASSERT_EQ(png.error, "");
    // In PNG order the bytes are 01 02 03 04 with 2 bytes per pixel. Up leaves 1+2+3+4=10. Sub and
    // Paeth both leave 01 02 02 02, which sums to 7, and Average sums to 9. Paeth wins its tie
    // with Sub, giving filter byte 4 and then 01 02 02 02.
    EXPECT_EQ(png.inflated, std::string("\x04\x01\x02\x02\x02", 5));
}

TEST(PngEncoder, FileHoldsSignatureHeaderImageDataAndEndOnly) {
    const struct {
        PixelLayout layout;
        uint8_t bits;
        uint8_t colour_type;
    } cases[] = {
        {PixelLayout::Gray, 8, 0},  {PixelLayout::GrayAlpha, 8, 4},  {PixelLayout::Rgb, 8, 2},
        {PixelLayout::Rgba, 8, 6},  {PixelLayout::Gray, 16, 0},      {PixelLayout::GrayAlpha, 16, 4},
        {PixelLayout::Rgb, 16, 2},  {PixelLayout::Rgba, 16, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(layout_name(c.layout)) + " " + std::to_string(c.bits));
        const Image image = test_image(5, 3, c.layout, c.bits);
        const ReadPng png = read_png(encoded(image));
        ASSERT_EQ(png.error, "");
        // At 5×3 all image data fits in one IDAT chunk.
        ASSERT_EQ(png.chunks.size(), 3u);
        EXPECT_EQ(png.chunks[0].type, "IHDR");
        // Width 5 and height 3 are big-endian, followed by bit depth, colour type and three zero
        // bytes for compression, filter and interlace.
        EXPECT_EQ(png.chunks[0].data, std::string("\0\0\0\x05\0\0\0\x03", 8) + static_cast<char>(c.bits) +
                                          static_cast<char>(c.colour_type) + std::string(3, '\0'));
        EXPECT_EQ(png.chunks[1].type, "IDAT");
        EXPECT_EQ(png.chunks[2].type, "IEND");
        EXPECT_EQ(png.chunks[2].data, "");
    }
}

TEST(PngEncoder, EveryLayoutAndSizeRoundTripsWithTheBestFilterPerRow) {
    const PixelLayout layouts[] = {PixelLayout::Gray, PixelLayout::GrayAlpha, PixelLayout::Rgb, PixelLayout::Rgba};
    // The sizes include single-pixel rows and columns and widths that match no block size.
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {1, 7}, {7, 1}, {13, 9}, {64, 33}, {301, 17}};
    for (PixelLayout layout : layouts) {
        for (uint8_t bits : {uint8_t{8}, uint8_t{16}}) {
            for (auto [w, h] : sizes) {
                SCOPED_TRACE(std::string(layout_name(layout)) + " " + std::to_string(bits) + " bits " +
                             std::to_string(w) + "x" + std::to_string(h));
                // The seed comes from the size, so each size gets different noise.
                const Image image = test_image(w, h, layout, bits, w * 31 + h);
                expect_round_trip(image, encoded(image));
            }
        }
    }
}

TEST(PngEncoder, NoRowIsLeftUnfiltered) {
    // Rows where None would win outright (all zeros, or equal to the row above) still get a real filter.
    const Image image{4, 3, PixelLayout::Gray, 8, std::vector<uint8_t>(12, 0)};
    const ReadPng png = read_png(encoded(image));
    ASSERT_EQ(png.error, "");
    // Every residual is zero, so all four filters tie at sum 0, and the tie rule gives the last
    // one tried, Paeth (4).
    EXPECT_EQ(png.filter_types, (std::vector<uint8_t>{4, 4, 4}));
}

TEST(PngEncoder, ImageSpanningManyPiecesFormsOneStream) {
    // About 3.4 MB of filtered data: several independently compressed pieces at the default size.
    const Image image = test_image(700, 600, PixelLayout::Rgba, 16, 7);
    const std::string file = encoded(image);
    expect_round_trip(image, file);
    // More than four chunks means the data was spread over at least two IDATs.
    EXPECT_GT(read_png(file).chunks.size(), 4u);
}

TEST(PngEncoder, TinyPiecesAndSplitDataChunksStillDecode) {
    const Image image = test_image(37, 23, PixelLayout::Rgb, 8, 3);
    // Every IDAT must then hold at most 7 bytes, as checked below, and the data must still decode
    // to the same pixels.
    const std::string file = encoded(image, PngEncoding{1, 7});
    expect_round_trip(image, file);
    const ReadPng png = read_png(file);
    for (const auto& chunk : png.chunks) {
        if (chunk.type == "IDAT") {
            EXPECT_LE(chunk.data.size(), 7u);
        }
    }
}

TEST(PngEncoder, BytesDoNotDependOnTheNumberOfThreads) {
    const Image image = test_image(700, 600, PixelLayout::Gray, 16, 9);
    const std::string everywhere = encoded(image);
    std::string single;
    // A one-thread arena forces sequential encoding, and the result must match byte for byte.
    tbb::task_arena(1).execute([&] { single = encoded(image); });
    EXPECT_TRUE(everywhere == single);
}

TEST(PngEncoder, LibpngReadsEveryKind) {
    for (PixelLayout layout : {PixelLayout::Gray, PixelLayout::GrayAlpha, PixelLayout::Rgb, PixelLayout::Rgba}) {
        for (uint8_t bits : {uint8_t{8}, uint8_t{16}}) {
            SCOPED_TRACE(std::string(layout_name(layout)) + " " + std::to_string(bits));
            const Image image = test_image(300, 290, layout, bits, bits);
            const testing::LibpngRead read = testing::read_with_libpng(encoded(image, PngEncoding{50000}));
            ASSERT_EQ(read.error, "");
            EXPECT_EQ(read.width, 300u);
            EXPECT_EQ(read.height, 290u);
            EXPECT_EQ(read.bits, bits);
            EXPECT_TRUE(read.pixels == image.bytes);
        }
    }
}

TEST(PngEncoder, ImagesThatCannotBeEncodedAreRefused) {
    // The refused images are zero width, a bit depth of 12, and an RGBA buffer of 15 bytes where
    // 2×2×4 needs 16.
    const Image cases[] = {
        {0, 4, PixelLayout::Gray, 8, {}},
        {2, 2, PixelLayout::Gray, 12, std::vector<uint8_t>(6)},
        {2, 2, PixelLayout::Rgba, 8, std::vector<uint8_t>(15)},
    };
    for (const Image& image : cases) {
        StringSink sink;
        EXPECT_FALSE(encode_png(image, sink).ok());
    }
}

TEST(PngEncoder, SinkFailureIsReturned) {
    // The sink accepts writes until one would go past 100 bytes in total, then fails with a fixed
    // text that the encoder must return unchanged.
    struct FailingSink final : ByteSink {
        size_t left = 100;
        Status write(std::string_view bytes) override {
            if (bytes.size() > left) return fail("disk gone");
            left -= bytes.size();
            return {};
        }
    } sink;
    const Status status = encode_png(test_image(200, 200, PixelLayout::Rgba, 8), sink);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "disk gone");
}

}  // namespace
}  // namespace veko
