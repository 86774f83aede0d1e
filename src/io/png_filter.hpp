#pragma once
// Per-row adaptive filtering of PNG image data.

#include <cstddef>
#include <cstdint>

namespace veko {

// Filter type bytes of PNG filter method 0 (type 0, None, is never chosen here).
enum class PngFilter : uint8_t { Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Filters `raw` (`row_bytes` bytes, `bpp` bytes per complete pixel) against `prior`, the unfiltered row above
// (all zeros for the first row). Up, Sub, Average and Paeth are tried in this order and the one whose output,
// each byte read as a signed 8-bit number, has the smallest sum of magnitudes is kept; a tie goes to the
// later filter. Writes the filter type byte and then the filtered bytes to `out` (row_bytes + 1 bytes).
void filter_row_adaptive(const uint8_t* prior, const uint8_t* raw, size_t row_bytes, size_t bpp, uint8_t* out);

// Copies `count` 16-bit samples from little-endian `in` to big-endian `out`.
void swap_samples_to_big_endian(const uint8_t* in, size_t count, uint8_t* out);

}  // namespace veko
