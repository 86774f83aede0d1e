#pragma once
// An uncompressed image handed to the PNG encoder.

#include <cstdint>
#include <vector>

namespace veko {

enum class PixelLayout { Gray, GrayAlpha, Rgb, Rgba };

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    PixelLayout layout = PixelLayout::Gray;
    uint8_t bits = 8;  // 8 or 16 bits per sample
    // Rows from the top, each left to right; 16-bit samples in the machine's little-endian order.
    // Size: width × height × samples per pixel × bytes per sample.
    std::vector<uint8_t> bytes;
};

inline uint32_t samples_per_pixel(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::Gray: return 1;
        case PixelLayout::GrayAlpha: return 2;
        case PixelLayout::Rgb: return 3;
        case PixelLayout::Rgba: return 4;
    }
    return 1;
}

}  // namespace veko
