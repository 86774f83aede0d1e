// Inner loops of the PNG encoder, written so that the compiler vectorises them (built with -O3).
#include <cstring>

#include "main/png_filter.hpp"

namespace veko {
namespace {

// Each loop below filters bytes [begin, end) of a row with begin >= bpp and returns the sum of magnitudes
// of its output; the caller keeps a block short enough for 32 bits (at most 2^24 bytes).
constexpr size_t kSumBlock = size_t{1} << 24;

// Scores a filtered byte as a signed value: 0xFF scores 1, 0x80 scores 128 and 0x7F scores 127, so
// small differences in either direction score low.
inline uint32_t magnitude(uint8_t v) {
    const int32_t s = static_cast<int8_t>(v);
    return static_cast<uint32_t>(s < 0 ? -s : s);
}

// Uses a as left, b as above and c as upper-left. pa = |b - c|, pb = |a - c| and pc = |a + b - 2c|
// are the distances of p = a + b - c from a, b and c. Ties prefer a, then b. int16_t holds a + b -
// 2c, whose range is -510..510.
inline uint8_t paeth_predictor(int16_t a, int16_t b, int16_t c) {
    const int16_t pa = static_cast<int16_t>(b > c ? b - c : c - b);
    const int16_t pb = static_cast<int16_t>(a > c ? a - c : c - a);
    const int16_t p = static_cast<int16_t>(a + b - 2 * c);
    const int16_t pc = static_cast<int16_t>(p < 0 ? -p : p);
    return static_cast<uint8_t>((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
}

// Up subtracts the byte above. At most 2^24 bytes times a magnitude of at most 128 is 2^31, which
// fits the 32-bit sum.
uint32_t up_block(const uint8_t* prior, const uint8_t* raw, size_t begin, size_t end, uint8_t* out) {
    uint32_t sum = 0;
    for (size_t i = begin; i < end; ++i) {
        const uint8_t v = static_cast<uint8_t>(raw[i] - prior[i]);
        out[i] = v;
        sum += magnitude(v);
    }
    return sum;
}

// Sub subtracts the byte bpp positions to the left in the same row, so begin must be at least bpp.
uint32_t sub_block(const uint8_t* raw, size_t bpp, size_t begin, size_t end, uint8_t* out) {
    uint32_t sum = 0;
    for (size_t i = begin; i < end; ++i) {
        const uint8_t v = static_cast<uint8_t>(raw[i] - raw[i - bpp]);
        out[i] = v;
        sum += magnitude(v);
    }
    return sum;
}

uint32_t average_block(const uint8_t* prior, const uint8_t* raw, size_t bpp, size_t begin, size_t end,
                       uint8_t* out) {
    uint32_t sum = 0;
    for (size_t i = begin; i < end; ++i) {
        // The sum is formed in int before the shift, so 200 + 100 averages to 150 rather than a
        // wrapped value.
        const uint8_t v = static_cast<uint8_t>(raw[i] - ((raw[i - bpp] + prior[i]) >> 1));
        out[i] = v;
        sum += magnitude(v);
    }
    return sum;
}

uint32_t paeth_block(const uint8_t* prior, const uint8_t* raw, size_t bpp, size_t begin, size_t end,
                     uint8_t* out) {
    uint32_t sum = 0;
    for (size_t i = begin; i < end; ++i) {
        const uint8_t v = static_cast<uint8_t>(raw[i] - paeth_predictor(raw[i - bpp], prior[i], prior[i - bpp]));
        out[i] = v;
        sum += magnitude(v);
    }
    return sum;
}

}  // namespace

// Builds all four candidate filterings of the row into scratch, which needs 4 * row_bytes bytes.
// It then writes the filter-type byte followed by the winning candidate into out, so out needs
// row_bytes + 1 bytes. prior is the unfiltered row above. Filter type None is never tried.
void filter_row_adaptive(const uint8_t* prior, const uint8_t* raw, size_t row_bytes, size_t bpp, uint8_t* out,
                         uint8_t* scratch) {
    uint8_t* candidates[4] = {scratch, scratch + row_bytes, scratch + 2 * row_bytes, scratch + 3 * row_bytes};
    uint64_t sums[4] = {0, 0, 0, 0};  // Up, Sub, Average, Paeth

    // The first pixel has no left neighbour: it counts as zero.
    const size_t lead = bpp < row_bytes ? bpp : row_bytes;
    // With left and upper-left taken as zero, Sub is the raw byte and Average subtracts half the
    // byte above. Paeth's predictor reduces to the byte above.
    for (size_t i = 0; i < lead; ++i) {
        const uint8_t values[4] = {
            static_cast<uint8_t>(raw[i] - prior[i]),
            raw[i],
            static_cast<uint8_t>(raw[i] - (prior[i] >> 1)),
            static_cast<uint8_t>(raw[i] - paeth_predictor(0, prior[i], 0)),
        };
        for (int f = 0; f < 4; ++f) {
            candidates[f][i] = values[f];
            sums[f] += magnitude(values[f]);
        }
    }
    // Blocks of at most kSumBlock bytes keep each 32-bit block sum from overflowing, and the
    // 64-bit totals collect them.
    for (size_t begin = lead; begin < row_bytes; begin += kSumBlock) {
        const size_t end = row_bytes - begin > kSumBlock ? begin + kSumBlock : row_bytes;
        sums[0] += up_block(prior, raw, begin, end, candidates[0]);
        sums[1] += sub_block(raw, bpp, begin, end, candidates[1]);
        sums[2] += average_block(prior, raw, bpp, begin, end, candidates[2]);
        sums[3] += paeth_block(prior, raw, bpp, begin, end, candidates[3]);
    }

    static constexpr PngFilter kOrder[4] = {PngFilter::Up, PngFilter::Sub, PngFilter::Average, PngFilter::Paeth};
    int best = 0;
    // The <= comparison lets a later filter win ties, so on equal sums Paeth beats Average,
    // Average beats Sub, and Sub beats Up.
    for (int f = 1; f < 4; ++f) {
        if (sums[f] <= sums[best]) best = f;
    }
    out[0] = static_cast<uint8_t>(kOrder[best]);
    std::memcpy(out + 1, candidates[best], row_bytes);
}

// Swaps the two bytes of each of count 16-bit samples, turning little-endian samples into
// big-endian order; in and out each span 2 * count bytes.
void swap_samples_to_big_endian(const uint8_t* in, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = in[2 * i + 1];
        out[2 * i + 1] = in[2 * i];
    }
}

}  // namespace veko
