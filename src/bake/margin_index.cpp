#include <algorithm>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "bake/fresh_buffer.hpp"
#include "bake/margin_index.hpp"
#include "support/debug_check.hpp"

namespace veko {
namespace margin {
namespace {

// Lines up to this length (every image line: an image has fewer than 2^32 pixels) take the fast forms below.
constexpr uint32_t kImageLineLimit = 65536;

// ⌊a / b⌋ for b > 0, exact for any operands.
inline int64_t floor_div_exact(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return q - ((a % b != 0 && a < 0) ? 1 : 0);
}

// ⌊a / b⌋ for b > 0 on an image line: |a| < 2^34 and b ≤ 2^17, so the quotient of doubles is off by less than
// 2^-19 while a non-integer quotient lies at least 2^-17 from every integer: the floor is exact.
inline int64_t floor_div_image_line(int64_t a, int64_t b) {
    const double q = static_cast<double>(a) / static_cast<double>(b);
    const auto t = static_cast<int64_t>(q);  // towards zero; one less for a negative non-integer quotient
    return t - (q < static_cast<double>(t) ? 1 : 0);
}

template <bool kImageLine>
void lower_envelope(const uint32_t* values, const uint32_t* sources, uint32_t n, uint32_t* distances,
                    uint32_t* sources_out, const EnvelopeSpace& space) {
    int64_t* const apex = space.apex;
    int64_t* const base = space.base;
    int64_t* const bound = space.bound;
    uint32_t* const source = space.source;

    int64_t k = 0;
    apex[0] = 0;
    base[0] = values[0];
    bound[0] = std::numeric_limits<int64_t>::min();
    bound[1] = std::numeric_limits<int64_t>::max();
    source[0] = sources[0];
    for (int64_t q = 1; q < n; ++q) {
        const int64_t base_q = int64_t{values[q]} + q * q;
        int64_t s;
        if constexpr (kImageLine) {
            // Drop the top parabola while ⌊(base_q − base[k]) / (2(q − apex[k]))⌋ ≤ bound[k], tested without
            // dividing: x / d < bound + 1 with d > 0. The bottom parabola (bound = i64 minimum) always stays.
            // Every term stays below 2^52: bases below 2^33, bounds within ±2^33, divisors up to 2^17.
            while (k > 0 && base_q - base[k] < (bound[k] + 1) * (2 * (q - apex[k]))) --k;
            s = floor_div_image_line(base_q - base[k], 2 * (q - apex[k]));
        } else {
            s = floor_div_exact(base_q - base[k], 2 * (q - apex[k]));
            while (s <= bound[k]) {
                --k;
                s = floor_div_exact(base_q - base[k], 2 * (q - apex[k]));
            }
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

}  // namespace

void envelope_transform(const uint32_t* values, const uint32_t* sources, uint32_t n, uint32_t* distances,
                        uint32_t* sources_out, const EnvelopeSpace& space) {
    VEKO_DCHECK(n < (uint32_t{1} << 31));
    if (n == 0) return;
    if (n == 1) {
        distances[0] = values[0];
        sources_out[0] = sources[0];
        return;
    }
    if (n <= kImageLineLimit) {
        lower_envelope<true>(values, sources, n, distances, sources_out, space);
    } else {
        lower_envelope<false>(values, sources, n, distances, sources_out, space);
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

// Line buffers of the column pass, one slot per thread of the pool, all in two allocations made once per
// index (hinted for huge pages) rather than per task.
class ColumnWorkspaces {
public:
    struct Slot {
        uint32_t* values;    // kColumnBlock gathered lines, `stride` apart
        uint32_t* sources;   // likewise
        uint32_t* picked;    // likewise: the final index of each gathered line
        uint32_t* distance;  // one line
        uint32_t* source;    // one line
        margin::EnvelopeSpace space;
    };

    ColumnWorkspaces(uint32_t size, size_t slots)
        : size_(size),
          stride_(uint64_t{size} + kLinePad),
          narrow_per_slot_(3 * stride_ * kColumnBlock + 3 * uint64_t{size}),
          wide_per_slot_(3 * uint64_t{size} + 1),
          narrow_(filled_buffer<uint32_t>(narrow_per_slot_ * slots, 0)),
          wide_(filled_buffer<int64_t>(wide_per_slot_ * slots, 0)) {}

    uint64_t stride() const { return stride_; }

    Slot slot(size_t index) {
        uint32_t* n = narrow_.data() + index * narrow_per_slot_;
        int64_t* w = wide_.data() + index * wide_per_slot_;
        const uint64_t block = stride_ * kColumnBlock;
        return Slot{n, n + block, n + 2 * block, n + 3 * block, n + 3 * block + size_,
                    margin::EnvelopeSpace{w, w + size_, w + 2 * uint64_t{size_}, n + 3 * block + 2 * uint64_t{size_}}};
    }

private:
    uint32_t size_;
    uint64_t stride_;
    uint64_t narrow_per_slot_;
    uint64_t wide_per_slot_;
    std::vector<uint32_t> narrow_;
    std::vector<int64_t> wide_;
};

// Column pass: the exact nearest covered pixel of every pixel, kept when 4·d < threshold. Each task reads
// the row sources of its own columns only and overwrites them with the final index.
void nearest_covered_columns(uint32_t size, uint64_t threshold, NearestCoveredIndex& nearest) {
    const uint32_t blocks = (size + kColumnBlock - 1) / kColumnBlock;
    ColumnWorkspaces workspaces(size, static_cast<size_t>(tbb::this_task_arena::max_concurrency()));
    const uint64_t stride = workspaces.stride();
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0, blocks, 1), [&](const tbb::blocked_range<uint32_t>& range) {
        // A thread runs one body at a time (the body starts no parallel work), so its slot is its own.
        const ColumnWorkspaces::Slot w = workspaces.slot(static_cast<size_t>(tbb::this_task_arena::current_thread_index()));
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
                    w.values[j * stride + y] = s == kNoCoveredPixel ? kFar : static_cast<uint32_t>(offset * offset);
                    w.sources[j * stride + y] = s;
                }
            }
            for (uint32_t j = 0; j < width; ++j) {
                margin::envelope_transform(w.values + j * stride, w.sources + j * stride, size, w.distance, w.source,
                                           w.space);
                uint32_t* line = w.picked + j * stride;
                for (uint32_t y = 0; y < size; ++y) {
                    line[y] = 4 * uint64_t{w.distance[y]} < threshold ? w.source[y] : kNoCoveredPixel;
                }
            }
            for (uint32_t y = 0; y < size; ++y) {
                const uint64_t row = uint64_t{y} * size + x0;
                if (y + kRowsAhead < size) __builtin_prefetch(nearest.data() + row + kRowsAhead * size, 1);
                for (uint32_t j = 0; j < width; ++j) nearest[row + j] = w.picked[j * stride + y];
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
    NearestCoveredIndex nearest = filled_buffer<uint32_t>(pixels, 0);
    nearest_covered_rows(covered, resolution, nearest);
    nearest_covered_columns(resolution, threshold, nearest);
    return nearest;
}

DistanceLine distance_transform_1d(std::span<const uint32_t> values, std::span<const uint32_t> sources) {
    const auto n = static_cast<uint32_t>(std::min(values.size(), sources.size()));
    DistanceLine line{std::vector<uint32_t>(n), std::vector<uint32_t>(n)};
    std::vector<int64_t> apex(n), base(n), bound(uint64_t{n} + 1);
    std::vector<uint32_t> source(n);
    margin::envelope_transform(values.data(), sources.data(), n, line.distances.data(), line.sources.data(),
                               margin::EnvelopeSpace{apex.data(), base.data(), bound.data(), source.data()});
    return line;
}

}  // namespace veko
