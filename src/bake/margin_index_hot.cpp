#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "bake/distance_line.hpp"
#include "bake/margin_index.hpp"

namespace veko {
namespace margin {
namespace {

// ⌊a / b⌋ for b > 0. Both operands stay far below 2^53 and b ≤ 2^33, so the quotient of doubles is never off
// by more than 2^-20 and a non-integer quotient lies at least 1/b from every integer: the floor is exact.
inline int64_t floor_div(int64_t a, int64_t b) {
    const double q = static_cast<double>(a) / static_cast<double>(b);
    const auto t = static_cast<int64_t>(q);  // towards zero; one less for a negative non-integer quotient
    return t - (q < static_cast<double>(t) ? 1 : 0);
}

}  // namespace

void EnvelopeStacks::transform(const uint32_t* values, const uint32_t* sources, uint32_t n, uint32_t* distances,
                               uint32_t* sources_out) {
    if (n == 0) return;
    if (n == 1) {
        distances[0] = values[0];
        sources_out[0] = sources[0];
        return;
    }
    int64_t* const apex = apex_.data();
    int64_t* const base = base_.data();
    int64_t* const bound = bound_.data();
    uint32_t* const source = source_.data();

    int64_t k = 0;
    apex[0] = 0;
    base[0] = values[0];
    bound[0] = std::numeric_limits<int64_t>::min();
    bound[1] = std::numeric_limits<int64_t>::max();
    source[0] = sources[0];
    for (int64_t q = 1; q < n; ++q) {
        const int64_t base_q = int64_t{values[q]} + q * q;
        // Drop the top parabola while ⌊(base_q − base[k]) / (2(q − apex[k]))⌋ ≤ bound[k], tested without
        // dividing: x / d < bound + 1 with d > 0. The bottom parabola (bound = i64 minimum) always stays.
        // Every term stays below 2^45: bases below 2^31 + 2^24, bounds within ±2^32, divisors below 2^14.
        while (k > 0 && base_q - base[k] < (bound[k] + 1) * (2 * (q - apex[k]))) --k;
        const int64_t s = floor_div(base_q - base[k], 2 * (q - apex[k]));
        ++k;
        apex[k] = q;
        base[k] = base_q;
        bound[k] = s;
        bound[k + 1] = std::numeric_limits<int64_t>::max();
        source[k] = sources[q];
    }

    int64_t l = 0;
    for (int64_t q = 0; q < n; ++q) {
        while (bound[l + 1] < q) ++l;
        const int64_t offset = q - apex[l];
        distances[q] = static_cast<uint32_t>(int64_t{values[apex[l]]} + offset * offset);
        sources_out[q] = source[l];
    }
}

}  // namespace margin

namespace {

constexpr uint32_t kFar = 0x40000000u;
// Columns gathered and transformed together, so that every row of the row results is read a cache line
// at a time; line buffers are padded to keep the gathered lines off one cache set.
constexpr uint32_t kColumnBlock = 16;
constexpr uint32_t kLinePad = 16;
constexpr uint64_t kRowsAhead = 16;

// The row transform of one image row, whose inputs are 0 (covered) and the far value only. A far
// parabola never wins while the row holds a covered pixel (2^30 exceeds every squared offset), and
// between two covered pixels the envelope switches at the midpoint, a midpoint position going to the left
// one: so each position takes the nearer of the covered pixels to its left and right, the left one on a
// tie, exactly what the general transform gives for these inputs. Only the sources are kept.
void nearest_in_row(const uint8_t* covered, uint32_t size, uint32_t row_start, uint32_t* sources) {
    int64_t previous = -1;  // column of the last covered pixel seen so far
    for (uint32_t x = 0; x < size; ++x) {
        if (covered[x] != 0) previous = x;
        sources[x] = static_cast<uint32_t>(previous);  // provisional: the column, or all ones for none
    }
    int64_t next = -1;
    for (uint32_t x = size; x-- > 0;) {
        if (covered[x] != 0) next = x;
        const int64_t left = sources[x] == kNoCoveredPixel ? -1 : int64_t{sources[x]};
        int64_t pick = left;
        if (next >= 0 && (left < 0 || next - x < x - left)) pick = next;
        sources[x] = pick < 0 ? kNoCoveredPixel : row_start + static_cast<uint32_t>(pick);
    }
}

// Row pass: for every pixel the index of the nearest covered pixel of its own row (none when the row has
// none), written into `nearest`. The row distance is not kept: it is the squared column offset to that
// pixel, or the far value without one, and the column pass derives it again.
void nearest_covered_rows(std::span<const uint8_t> covered, uint32_t size, NearestCoveredIndex& nearest) {
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0, size, 16), [&](const tbb::blocked_range<uint32_t>& rows) {
        for (uint32_t r = rows.begin(); r != rows.end(); ++r) {
            const uint64_t start = uint64_t{r} * size;
            nearest_in_row(covered.data() + start, size, static_cast<uint32_t>(start), nearest.data() + start);
        }
    });
}

// Column pass: the exact nearest covered pixel of every pixel, kept when 4·d < threshold. Each task reads
// the row sources of its own columns only and overwrites them with the final index.
void nearest_covered_columns(uint32_t size, uint64_t threshold, NearestCoveredIndex& nearest) {
    const uint32_t blocks = (size + kColumnBlock - 1) / kColumnBlock;
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0, blocks, 1), [&](const tbb::blocked_range<uint32_t>& range) {
        const uint64_t stride = uint64_t{size} + kLinePad;
        margin::EnvelopeStacks stacks(size);
        std::vector<uint32_t> values(stride * kColumnBlock);
        std::vector<uint32_t> sources(stride * kColumnBlock);
        std::vector<uint32_t> picked(stride * kColumnBlock);
        std::vector<uint32_t> distance(size);
        std::vector<uint32_t> source(size);
        for (uint32_t block = range.begin(); block != range.end(); ++block) {
            const uint32_t x0 = block * kColumnBlock;
            const uint32_t width = std::min(kColumnBlock, size - x0);
            for (uint32_t y = 0; y < size; ++y) {
                const uint64_t row = uint64_t{y} * size;
                // Rows lie a whole image line apart, beyond the hardware prefetcher's reach: fetch ahead.
                if (y + kRowsAhead < size) __builtin_prefetch(nearest.data() + row + kRowsAhead * size + x0);
                for (uint32_t j = 0; j < width; ++j) {
                    const uint32_t s = nearest[row + x0 + j];
                    const int64_t offset = int64_t{x0 + j} - static_cast<int64_t>(s - row);
                    values[j * stride + y] = s == kNoCoveredPixel ? kFar : static_cast<uint32_t>(offset * offset);
                    sources[j * stride + y] = s;
                }
            }
            for (uint32_t j = 0; j < width; ++j) {
                stacks.transform(values.data() + j * stride, sources.data() + j * stride, size, distance.data(),
                                 source.data());
                uint32_t* line = picked.data() + j * stride;
                for (uint32_t y = 0; y < size; ++y) {
                    line[y] = 4 * uint64_t{distance[y]} < threshold ? source[y] : kNoCoveredPixel;
                }
            }
            for (uint32_t y = 0; y < size; ++y) {
                const uint64_t row = uint64_t{y} * size + x0;
                if (y + kRowsAhead < size) __builtin_prefetch(nearest.data() + row + kRowsAhead * size, 1);
                for (uint32_t j = 0; j < width; ++j) nearest[row + j] = picked[j * stride + y];
            }
        }
    });
}

}  // namespace

NearestCoveredIndex build_nearest_covered_index(std::span<const uint8_t> covered, uint32_t resolution,
                                                uint32_t margin) {
    const uint64_t pixels = uint64_t{resolution} * resolution;
    const uint64_t width = 2 * uint64_t{margin} + 1;
    const uint64_t threshold = std::min<uint64_t>(width * width, 0xFFFFFFFFu);
    if (pixels == 0 || covered.size() < pixels) return NearestCoveredIndex(pixels, kNoCoveredPixel);

    // The output array holds the row results first; the column pass turns them into the index in place.
    NearestCoveredIndex nearest(pixels);
    nearest_covered_rows(covered, resolution, nearest);
    nearest_covered_columns(resolution, threshold, nearest);
    return nearest;
}

DistanceLine distance_transform_1d(std::span<const uint32_t> values, std::span<const uint32_t> sources) {
    const auto n = static_cast<uint32_t>(std::min(values.size(), sources.size()));
    DistanceLine line{std::vector<uint32_t>(n), std::vector<uint32_t>(n)};
    margin::EnvelopeStacks stacks(n);
    stacks.transform(values.data(), sources.data(), n, line.distances.data(), line.sources.data());
    return line;
}

}  // namespace veko
