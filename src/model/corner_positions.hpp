#pragma once
// Corner coordinates of a triangle in a form fit for keys: equal points give equal bit patterns.

#include <array>

#include "model/model.hpp"

namespace veko {

// x, y, z of each corner in corner order, each negative zero replaced by positive zero.
std::array<float, 9> canonical_corner_positions(const Triangle& triangle);

}  // namespace veko
