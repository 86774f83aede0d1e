#pragma once
// The exact 1-D squared-distance transform over caller-owned buffers: the lower envelope of the parabolas
// values[i] + (q − i)², in integers, carrying the winning position's source. Internal to the margin index.

#include <cstdint>

namespace veko::margin {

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

}  // namespace veko::margin
