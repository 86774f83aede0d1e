#pragma once
// Small 32-bit vector helpers whose arithmetic order is fixed (results must match bit for bit); with them
// normalize_or_zero.

#include "model/model.hpp"
#include "support/normalize_or_zero.hpp"

namespace veko {

inline Vec3 subtract(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace veko
