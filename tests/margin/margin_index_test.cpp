/*
 * Checks build_nearest_covered_index and distance_transform_1d against hand-worked cases and
 * exhaustive searches. Image is a square row-major coverage mask, one byte per pixel, passed with
 * its side length. brute_force tries every covered pixel for every pixel, so it states the
 * expected rule directly: each pixel gets its nearest covered pixel by squared distance, or
 * kNoCoveredPixel when that pixel is too far for the margin.
 */
#include <gtest/gtest.h>

#include <random>

#include "bake/margin_index.hpp"

namespace veko {
namespace {

struct Image {
    uint32_t size;
    std::vector<uint8_t> covered;
    explicit Image(uint32_t n) : size(n), covered(uint64_t{n} * n, 0) {}
    uint32_t at(uint32_t row, uint32_t column) const { return row * size + column; }
    void cover(uint32_t row, uint32_t column) { covered[at(row, column)] = 1; }
};

// The nearest covered pixel by trying every one (smallest index among equals), kept when 4·d < (2m + 1)².
NearestCoveredIndex brute_force(const Image& image, uint32_t margin) {
    const uint32_t n = image.size;
    NearestCoveredIndex out(uint64_t{n} * n, kNoCoveredPixel);
    // Squared distance d is compared as 4·d against (2m + 1)² so the test stays in integers. With
    // margin 1 the bound is 9: a diagonal step (d = 2, 8 < 9) is kept, and two straight steps (d =
    // 4, 16 ≥ 9) are not.
    const uint64_t threshold = uint64_t{2 * margin + 1} * (2 * margin + 1);
    for (uint32_t p = 0; p < n * n; ++p) {
        uint64_t best = UINT64_MAX;
        // Strict < keeps the first covered pixel met, so among equal distances the smallest index
        // wins.
        for (uint32_t c = 0; c < n * n; ++c) {
            if (!image.covered[c]) continue;
            const int64_t dx = int64_t{p % n} - c % n, dy = int64_t{p / n} - c / n;
            const auto d = static_cast<uint64_t>(dx * dx + dy * dy);
            if (d < best) {
                best = d;
                out[p] = c;
            }
        }
        if (best != UINT64_MAX && 4 * best >= threshold) out[p] = kNoCoveredPixel;
    }
    return out;
}

TEST(MarginIndex, ReachOfEachMargin) {
    struct Case {
        uint32_t margin;
        int dy, dx;
        bool reached;
    };
    // With margin 2 the bound is 25. Offset (1, 2) has d = 5 and 20 < 25, so it is reached; (2, 2)
    // has d = 8, giving 32, and is not. Margin 0 reaches only the covered pixel itself.
    const Case cases[] = {
        {0, 0, 0, true},  {0, 0, 1, false}, {0, 1, 1, false},
        {1, 0, 1, true},  {1, -1, 0, true}, {1, 1, -1, true}, {1, 0, 2, false}, {1, 2, 1, false},
        {2, 1, 2, true},  {2, -2, 1, true}, {2, 2, 2, false}, {2, 0, 3, false},
    };
    for (const Case& c : cases) {
        Image image(9);
        image.cover(4, 4);
        const auto index = build_nearest_covered_index(image.covered, 9, c.margin);
        const uint32_t p = image.at(4 + c.dy, 4 + c.dx);
        EXPECT_EQ(index[p], c.reached ? image.at(4, 4) : kNoCoveredPixel)
            << "margin " << c.margin << " at (" << c.dy << ", " << c.dx << ")";
    }
}

// Both sources lie at d = 4 from (5, 5), well inside margin 4 (16 < 81). The one with the smaller
// row-major index, to the left or above, is expected.
TEST(MarginIndex, HalfwayTiesGoLeftAndUp) {
    Image row(12);
    row.cover(5, 3);
    row.cover(5, 7);
    EXPECT_EQ(build_nearest_covered_index(row.covered, 12, 4)[row.at(5, 5)], row.at(5, 3));
    Image column(12);
    column.cover(3, 5);
    column.cover(7, 5);
    EXPECT_EQ(build_nearest_covered_index(column.covered, 12, 4)[column.at(5, 5)], column.at(3, 5));
}

// Margin 8 needs d below 72.25. So (0, 8) at d = 64 and (6, 5) at d = 61 are reached, while (0, 9)
// at 81 and (6, 7) at 85 are not. The far corners and edges would be one step away only if rows or
// columns wrapped.
TEST(MarginIndex, NoWrapAcrossTheEdges) {
    Image image(512);
    image.cover(0, 0);
    const auto index = build_nearest_covered_index(image.covered, 512, 8);
    EXPECT_EQ(index[image.at(0, 8)], 0u);
    EXPECT_EQ(index[image.at(6, 5)], 0u);
    for (uint32_t p : {image.at(511, 511), image.at(0, 511), image.at(511, 0), image.at(0, 9), image.at(6, 7)}) {
        EXPECT_EQ(index[p], kNoCoveredPixel) << p;
    }
}

TEST(MarginIndex, DiagonalSourceWithoutOwnRowOrColumn) {
    Image image(16);
    image.cover(5, 5);
    const auto index = build_nearest_covered_index(image.covered, 16, 1);
    EXPECT_EQ(index[image.at(6, 6)], image.at(5, 5));
    EXPECT_EQ(index[image.at(4, 4)], image.at(5, 5));
}

// Margin 4 keeps d up to 20. (103, 10) is 16 below the segment's end and maps to it; (103, 14) is
// 32 away and does not. A covered pixel maps to itself.
TEST(MarginIndex, VerticalSegment) {
    Image image(128);
    for (uint32_t row = 0; row < 100; ++row) image.cover(row, 10);
    const auto index = build_nearest_covered_index(image.covered, 128, 4);
    EXPECT_EQ(index[image.at(5, 12)], image.at(5, 10));
    EXPECT_EQ(index[image.at(103, 10)], image.at(99, 10));
    EXPECT_EQ(index[image.at(103, 14)], kNoCoveredPixel);
    EXPECT_EQ(index[image.at(50, 10)], image.at(50, 10));
}

TEST(MarginIndex, NothingCovered) {
    Image image(20);
    EXPECT_EQ(build_nearest_covered_index(image.covered, 20, 128), NearestCoveredIndex(400, kNoCoveredPixel));
}

TEST(MarginIndex, MatchesBruteForceOnRandomImages) {
    std::mt19937 random(20261213);
    for (int round = 0; round < 60; ++round) {
        const uint32_t size = 1 + random() % 40;
        const double density = std::array{0.002, 0.02, 0.1, 0.5, 0.95}[round % 5];
        std::bernoulli_distribution pick(density);
        Image image(size);
        for (auto& c : image.covered) c = pick(random) ? 1 : 0;
        const uint32_t margin = random() % 12;
        EXPECT_EQ(build_nearest_covered_index(image.covered, size, margin), brute_force(image, margin))
            << "size " << size << ", margin " << margin << ", round " << round;
    }
}

// The expected value at q is the least values[i] + (q − i)², with the first i among equals giving
// the source. Spreads up to the full 32-bit range push sums past 32 bits, hence the 64-bit best; n
// may be 0.
TEST(DistanceTransform, MatchesBruteForceOnRandomLines) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        const uint32_t n = random() % 50;
        const uint32_t spread = std::array<uint32_t, 5>{2, 30, 3000, 0x40000000, 0xFFFFFFFF}[round % 5];
        std::vector<uint32_t> values(n), sources(n);
        for (uint32_t i = 0; i < n; ++i) {
            values[i] = random() % spread;
            sources[i] = random();
        }
        const DistanceLine line = distance_transform_1d(values, sources);
        ASSERT_EQ(line.distances.size(), n);
        for (uint32_t q = 0; q < n; ++q) {
            uint64_t best = UINT64_MAX;
            uint32_t source = 0;
            for (uint32_t i = 0; i < n; ++i) {
                // (q − i) wraps when i > q, but its 32-bit square still equals the true square,
                // because |q − i| stays below 50.
                const uint64_t d = values[i] + uint64_t{(q - i) * (q - i)};
                if (d < best) best = d, source = sources[i];
            }
            EXPECT_EQ(line.distances[q], best) << "round " << round << " q " << q;
            EXPECT_EQ(line.sources[q], source) << "round " << round << " q " << q;
        }
    }
}

TEST(DistanceTransform, LinesLongerThanAnImageRow) {
    // A few near sources on a far background: each position takes the best of them or its own far value.
    constexpr uint32_t kFar = 0x40000000;
    const uint32_t n = 70000;
    std::vector<uint32_t> values(n, kFar), sources(n);
    for (uint32_t i = 0; i < n; ++i) sources[i] = i;
    const std::vector<uint32_t> near{3, 20000, 20001, 45000, 69999};
    for (uint32_t i : near) values[i] = i % 1000;
    const DistanceLine line = distance_transform_1d(values, sources);
    for (uint32_t q = 0; q < n; ++q) {
        uint64_t best = kFar;
        uint32_t source = q;
        for (uint32_t i : near) {
            // Offsets reach 70000, whose square needs more than 32 bits, so the difference is
            // taken in 64 bits. A near source replaces the position's own far value when strictly
            // closer, or on a tie when its index is smaller.
            const uint64_t d = values[i] + (int64_t{q} - i) * (int64_t{q} - i);
            if (d < best || (d == best && i < source)) best = d, source = i;
        }
        ASSERT_EQ(line.distances[q], best) << q;
        ASSERT_EQ(line.sources[q], source) << q;
    }
}

}  // namespace
}  // namespace veko
