#pragma once
// Coverage of a 4096² material for the margin and encoder benchmarks: rectangular UV islands of varied
// size with gaps between them, about half of the texture covered.

#include <cstdint>
#include <vector>

namespace veko::bench {

inline std::vector<uint8_t> island_coverage(uint32_t size) {
    std::vector<uint8_t> covered(uint64_t{size} * size, 0);
    uint32_t y = 3;
    for (uint32_t band = 0; y < size; ++band) {
        const uint32_t height = 20 + (band * 37) % 90;
        uint32_t x = 5 + band % 7;
        for (uint32_t island = 0; x < size; ++island) {
            const uint32_t width = 15 + (island * 53 + band * 11) % 120;
            for (uint32_t r = y; r < std::min(size, y + height); ++r) {
                for (uint32_t c = x; c < std::min(size, x + width); ++c) covered[uint64_t{r} * size + c] = 1;
            }
            x += width + 6 + (island * 13) % 40;
        }
        y += height + 8 + (band * 7) % 30;
    }
    return covered;
}

}  // namespace veko::bench
