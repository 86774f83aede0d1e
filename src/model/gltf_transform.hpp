#pragma once
// 4 × 4 node matrices in 32-bit floats, column-major (entry [column * 4 + row]), with the fixed order of
// operations every import repeats bit for bit.

#include <array>

#include "model/model.hpp"

namespace veko {

using Mat4 = std::array<float, 16>;
// A 3 × 3 matrix by columns.
using Mat3 = std::array<Vec3, 3>;

Mat4 identity_matrix();
Mat4 multiply(const Mat4& a, const Mat4& b);
// T × R × S from a translation, a unit quaternion (x, y, z, w) and a scale.
Mat4 trs_matrix(const Vec3& translation, const std::array<float, 4>& rotation, const Vec3& scale);
float determinant(const Mat4& m);
// The inverse transpose of the upper-left 3 × 3: columns (y × z) / d, (z × x) / d, (x × y) / d for the
// columns x, y, z and d = z · (x × y).
Mat3 normal_matrix(const Mat4& m);

// x, y, z of m × (p, 1), without division by the fourth component.
Vec3 transform_point(const Mat4& m, const Vec3& p);
Vec3 transform_direction(const Mat3& m, const Vec3& n);

}  // namespace veko
