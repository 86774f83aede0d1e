#pragma once
// The exact 1-D squared-distance transform over caller-owned buffers: the lower envelope of the parabolas
// values[i] + (q − i)², in integers, carrying the winning position's source. Internal to the margin index.

#include <cstdint>
#include <vector>

namespace veko::margin {

// Stacks for lines of up to `capacity` positions, reused from line to line by one task.
class EnvelopeStacks {
public:
    explicit EnvelopeStacks(uint32_t capacity)
        : apex_(capacity), base_(capacity), bound_(capacity + 1), source_(capacity) {}

    // distances[q] = values[v] + (q − v)² and sources_out[q] = sources[v] for the winning position v;
    // a position equally near two parabolas goes to the one with the smaller apex. n ≤ capacity.
    void transform(const uint32_t* values, const uint32_t* sources, uint32_t n, uint32_t* distances,
                   uint32_t* sources_out);

private:
    std::vector<int64_t> apex_;   // apex position of each parabola on the envelope
    std::vector<int64_t> base_;   // values[apex] + apex², the parabola's constant part
    std::vector<int64_t> bound_;  // boundaries: parabola k owns the positions (bound[k], bound[k + 1]]
    std::vector<uint32_t> source_;
};

}  // namespace veko::margin
