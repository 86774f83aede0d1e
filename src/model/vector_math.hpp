#pragma once
// Small 32-bit vector helpers whose arithmetic order is fixed (results must match bit for bit).

#include <cmath>

#include "model/model.hpp"

namespace veko {

inline Vec3 subtract(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// v × r with r = 1 / √(x² + y² + z²) when r is finite and above 0, else (0, 0, 0).
inline Vec3 normalize_or_zero(const Vec3& v) {
    const float r = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (std::isfinite(r) && r > 0.0f) return {v[0] * r, v[1] * r, v[2] * r};
    return {0.0f, 0.0f, 0.0f};
}

}  // namespace veko
