#pragma once
// The margin index: for every pixel of a material's map, the covered pixel whose value it shows.
// A covered pixel shows itself; an uncovered pixel shows its exactly nearest covered pixel (Euclidean,
// ties to the smallest pixel index) when that lies at squared distance d with 4·d < (2·margin + 1)²;
// every other pixel shows nothing. Distances never wrap around the image edges.

#include <cstdint>
#include <span>
#include <vector>

namespace veko {
namespace margin {

// The exact 1-D squared-distance transform over caller-owned buffers: the lower envelope of the parabolas
// values[i] + (q − i)², in integers, carrying the winning position's source. The index's passes run it
// line by line.

// Stacks for one line of n positions: apex, base and source n entries each, bound n + 1.
struct EnvelopeSpace {
    int64_t* apex;    // apex position of each parabola on the envelope
    int64_t* base;    // values[apex] + apex², the parabola's constant part
    int64_t* bound;   // boundaries: parabola k owns the positions (bound[k], bound[k + 1]]
    uint32_t* source;
};

// distances[q] = values[v] + (q − v)² and sources_out[q] = sources[v] for the winning position v; a position
// equally near two parabolas goes to the one with the smaller apex. n < 2^31.
void envelope_transform(const uint32_t* values, const uint32_t* sources, uint32_t n, uint32_t* distances,
                        uint32_t* sources_out, const EnvelopeSpace& space);

}  // namespace margin

// The index of a pixel without a source (background).
inline constexpr uint32_t kNoCoveredPixel = 0xFFFFFFFFu;

// One u32 per pixel: the source pixel's index or kNoCoveredPixel.
using NearestCoveredIndex = std::vector<uint32_t>;

// `covered`: one flag per pixel of a resolution × resolution image, non-zero for covered.
// Runs its row and column passes on the oneTBB pool.
NearestCoveredIndex build_nearest_covered_index(std::span<const uint8_t> covered, uint32_t resolution,
                                                uint32_t margin);

// The exact 1-D squared-distance transform: distances[q] = min over i of values[i] + (q − i)², and
// sources[q] = input sources[i] of the winning i (the smallest i among equals). Lines shorter than 2^31.
struct DistanceLine {
    std::vector<uint32_t> distances;
    std::vector<uint32_t> sources;
};
DistanceLine distance_transform_1d(std::span<const uint32_t> values, std::span<const uint32_t> sources);

}  // namespace veko
