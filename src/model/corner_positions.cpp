/*
 * Flattens a triangle's nine corner coordinates, folding negative zero into positive zero so that
 * equal points give equal bits.
 */
#include "model/corner_positions.hpp"

namespace veko {

std::array<float, 9> canonical_corner_positions(const Triangle& triangle) {
    std::array<float, 9> out{};
    for (size_t corner = 0; corner < 3; ++corner) {
        for (size_t axis = 0; axis < 3; ++axis) {
            const float value = triangle.positions[corner][axis];
            out[corner * 3 + axis] = value == 0.0f ? 0.0f : value;  // -0.0 == 0.0; NaN stays as it is
        }
    }
    return out;
}

}  // namespace veko
