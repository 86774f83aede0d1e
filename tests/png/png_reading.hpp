#pragma once
// Reads back what the encoder wrote, independently of it: chunk walk with CRC checks, zlib inflate,
// PNG unfiltering, and the filter choice a plain reading of the rule gives.

#include <cstdint>
#include <string>
#include <vector>

#include "io/png_image.hpp"

namespace veko::testing {

struct PngChunk {
    std::string type;
    std::string data;
};

struct ReadPng {
    std::string error;                 // empty when the file is well formed
    std::vector<PngChunk> chunks;      // in file order, CRCs checked
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bits = 0;
    uint8_t colour_type = 0;
    std::string inflated;              // the image data: a filter type byte, then the filtered row, per row
    std::vector<uint8_t> pixels;       // unfiltered, 16-bit samples back in little-endian order
    std::vector<uint8_t> filter_types; // one per row
};

ReadPng read_png(const std::string& file);

// Filter type bytes that the adaptive rule picks for each row of `image` (computed the slow, obvious way).
std::vector<uint8_t> expected_filter_types(const Image& image);

// Decodes with libpng; pixels as in Image (16-bit little-endian), or an error text.
struct LibpngRead {
    std::string error;
    uint32_t width = 0;
    uint32_t height = 0;
    int bits = 0;
    int colour_type = 0;
    std::vector<uint8_t> pixels;
};
LibpngRead read_with_libpng(const std::string& file);

}  // namespace veko::testing
