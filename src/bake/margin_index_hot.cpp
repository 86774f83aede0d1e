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
    return static_cast<int64_t>(std::floor(static_cast<double>(a) / static_cast<double>(b)));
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
        int64_t s = floor_div(base_q - base[k], 2 * (q - apex[k]));
        while (s <= bound[k]) {
            --k;
            s = floor_div(base_q - base[k], 2 * (q - apex[k]));
        }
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

// Row pass: the squared distance to the nearest covered pixel of the own row and its index.
void nearest_covered_rows(std::span<const uint8_t> covered, uint32_t size, std::vector<uint32_t>& row_distance,
                          std::vector<uint32_t>& row_source) {
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0, size, 8), [&](const tbb::blocked_range<uint32_t>& rows) {
        margin::EnvelopeStacks stacks(size);
        std::vector<uint32_t> values(size);
        std::vector<uint32_t> sources(size);
        for (uint32_t r = rows.begin(); r != rows.end(); ++r) {
            const uint64_t start = uint64_t{r} * size;
            for (uint32_t x = 0; x < size; ++x) {
                const bool is_covered = covered[start + x] != 0;
                values[x] = is_covered ? 0 : kFar;
                sources[x] = is_covered ? static_cast<uint32_t>(start + x) : kNoCoveredPixel;
            }
            stacks.transform(values.data(), sources.data(), size, row_distance.data() + start,
                             row_source.data() + start);
        }
    });
}

// Column pass: the exact nearest covered pixel of every pixel, kept when 4·d < threshold.
void nearest_covered_columns(uint32_t size, uint64_t threshold, const std::vector<uint32_t>& row_distance,
                             const std::vector<uint32_t>& row_source, NearestCoveredIndex& out) {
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
                const uint64_t row = uint64_t{y} * size + x0;
                for (uint32_t j = 0; j < width; ++j) {
                    values[j * stride + y] = row_distance[row + j];
                    sources[j * stride + y] = row_source[row + j];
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
                for (uint32_t j = 0; j < width; ++j) out[row + j] = picked[j * stride + y];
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
    NearestCoveredIndex out(pixels, kNoCoveredPixel);
    if (pixels == 0 || covered.size() < pixels) return out;

    std::vector<uint32_t> row_distance(pixels);
    std::vector<uint32_t> row_source(pixels);
    nearest_covered_rows(covered, resolution, row_distance, row_source);
    nearest_covered_columns(resolution, threshold, row_distance, row_source, out);
    return out;
}

DistanceLine distance_transform_1d(std::span<const uint32_t> values, std::span<const uint32_t> sources) {
    const auto n = static_cast<uint32_t>(std::min(values.size(), sources.size()));
    DistanceLine line{std::vector<uint32_t>(n), std::vector<uint32_t>(n)};
    margin::EnvelopeStacks stacks(n);
    stacks.transform(values.data(), sources.data(), n, line.distances.data(), line.sources.data());
    return line;
}

}  // namespace veko
