#pragma once
// Unit-length direction of a 32-bit vector, or (0, 0, 0) when it has none.

#include <array>
#include <cmath>

namespace veko {

// v × r with r = 1 / √((x² + y²) + z²) when r is finite and greater than 0, else (0, 0, 0).
inline std::array<float, 3> normalize_or_zero(const std::array<float, 3>& v) {
    const float length = std::sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
    const float r = 1.0f / length;
    if (!(std::isfinite(r) && r > 0.0f)) return {0.0f, 0.0f, 0.0f};
    return {v[0] * r, v[1] * r, v[2] * r};
}

}  // namespace veko
