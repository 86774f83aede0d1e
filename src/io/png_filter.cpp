// Inner loops of the PNG encoder, written so that the compiler vectorises them (built with -O3).
#include "io/png_filter.hpp"

namespace veko {
namespace {

// The sum of magnitudes of a row is gathered in 32 bits over blocks of at most 2^24 bytes.
constexpr size_t kSumBlock = size_t{1} << 24;

// Reads the byte as signed 8-bit and returns its absolute value, from 0 to 128. For example, 0xFF
// reads as −1 and gives 1, and 0x80 gives 128.
inline uint32_t magnitude(uint8_t v) {
    const int32_t s = static_cast<int8_t>(v);
    return static_cast<uint32_t>(s < 0 ? -s : s);
}

// With p = a + b − c, this uses pa = |p − a| = |b − c|, pb = |p − b| = |a − c| and pc = |p − c| =
// |a + b − 2c|. Ties go first to a, then to b. For inputs from 0 to 255 every value fits in
// int16_t.
inline uint8_t paeth_predictor(int16_t a, int16_t b, int16_t c) {
    const int16_t pa = static_cast<int16_t>(b > c ? b - c : c - b);
    const int16_t pb = static_cast<int16_t>(a > c ? a - c : c - a);
    const int16_t p = static_cast<int16_t>(a + b - 2 * c);
    const int16_t pc = static_cast<int16_t>(p < 0 ? -p : p);
    return static_cast<uint8_t>((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
}

// The filtered byte at i >= bpp of each filter.
struct Up {
    static uint8_t at(const uint8_t* prior, const uint8_t* raw, size_t, size_t i) {
        return static_cast<uint8_t>(raw[i] - prior[i]);
    }
};
struct Sub {
    static uint8_t at(const uint8_t*, const uint8_t* raw, size_t bpp, size_t i) {
        return static_cast<uint8_t>(raw[i] - raw[i - bpp]);
    }
};
struct Average {
    static uint8_t at(const uint8_t* prior, const uint8_t* raw, size_t bpp, size_t i) {
        // The left and upper bytes are promoted to int before they are added, so a sum of up to
        // 510 is halved without wrapping.
        return static_cast<uint8_t>(raw[i] - ((raw[i - bpp] + prior[i]) >> 1));
    }
};
struct Paeth {
    static uint8_t at(const uint8_t* prior, const uint8_t* raw, size_t bpp, size_t i) {
        return static_cast<uint8_t>(raw[i] - paeth_predictor(raw[i - bpp], prior[i], prior[i - bpp]));
    }
};

// The filtered byte of each filter for the first pixel, whose left neighbours count as zero.
uint8_t lead_byte(PngFilter filter, uint8_t prior, uint8_t raw) {
    // The left and upper-left neighbours count as zero here. With a = c = 0, Paeth always predicts
    // prior, the same as Up.
    switch (filter) {
        case PngFilter::Sub: return raw;
        case PngFilter::Up: return static_cast<uint8_t>(raw - prior);
        case PngFilter::Average: return static_cast<uint8_t>(raw - (prior >> 1));
        case PngFilter::Paeth: return static_cast<uint8_t>(raw - paeth_predictor(0, prior, 0));
    }
    return raw;
}

template <class Filter>
uint64_t magnitude_sum(const uint8_t* prior, const uint8_t* raw, size_t row_bytes, size_t bpp, PngFilter filter,
                       size_t lead) {
    uint64_t total = 0;
    for (size_t i = 0; i < lead; ++i) total += magnitude(lead_byte(filter, prior[i], raw[i]));
    // Each block's 32-bit sum stays below overflow, since 2^24 bytes × 128 at most equals 2^31.
    // The block sums are then added in 64 bits.
    for (size_t begin = lead; begin < row_bytes; begin += kSumBlock) {
        const size_t end = row_bytes - begin > kSumBlock ? begin + kSumBlock : row_bytes;
        uint32_t sum = 0;
        for (size_t i = begin; i < end; ++i) sum += magnitude(Filter::at(prior, raw, bpp, i));
        total += sum;
    }
    return total;
}

template <class Filter>
void apply(const uint8_t* prior, const uint8_t* raw, size_t row_bytes, size_t bpp, PngFilter filter, size_t lead,
           uint8_t* out) {
    for (size_t i = 0; i < lead; ++i) out[i] = lead_byte(filter, prior[i], raw[i]);
    for (size_t i = lead; i < row_bytes; ++i) out[i] = Filter::at(prior, raw, bpp, i);
}

}  // namespace

void filter_row_adaptive(const uint8_t* prior, const uint8_t* raw, size_t row_bytes, size_t bpp, uint8_t* out) {
    // lead is min(bpp, row_bytes): the bytes whose left neighbour lies outside the row.
    const size_t lead = bpp < row_bytes ? bpp : row_bytes;
    // In the order tried; a later filter wins a tie.
    const PngFilter order[4] = {PngFilter::Up, PngFilter::Sub, PngFilter::Average, PngFilter::Paeth};
    const uint64_t sums[4] = {
        magnitude_sum<Up>(prior, raw, row_bytes, bpp, PngFilter::Up, lead),
        magnitude_sum<Sub>(prior, raw, row_bytes, bpp, PngFilter::Sub, lead),
        magnitude_sum<Average>(prior, raw, row_bytes, bpp, PngFilter::Average, lead),
        magnitude_sum<Paeth>(prior, raw, row_bytes, bpp, PngFilter::Paeth, lead),
    };
    int best = 0;
    // Using <= lets a later filter take over on equal sums. For example, sums of {10, 7, 7, 9}
    // choose Average.
    for (int f = 1; f < 4; ++f) {
        if (sums[f] <= sums[best]) best = f;
    }
    const PngFilter chosen = order[best];
    // The enum values are the PNG filter type bytes, and the type byte is written before the
    // filtered data.
    out[0] = static_cast<uint8_t>(chosen);
    switch (chosen) {
        case PngFilter::Up: apply<Up>(prior, raw, row_bytes, bpp, chosen, lead, out + 1); break;
        case PngFilter::Sub: apply<Sub>(prior, raw, row_bytes, bpp, chosen, lead, out + 1); break;
        case PngFilter::Average: apply<Average>(prior, raw, row_bytes, bpp, chosen, lead, out + 1); break;
        case PngFilter::Paeth: apply<Paeth>(prior, raw, row_bytes, bpp, chosen, lead, out + 1); break;
    }
}

// Exchanges the two bytes of each sample. count is in samples, so 2 × count bytes are read and
// written.
void swap_samples_to_big_endian(const uint8_t* in, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = in[2 * i + 1];
        out[2 * i + 1] = in[2 * i];
    }
}

}  // namespace veko
