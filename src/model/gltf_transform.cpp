/*
 * Column-major 4 × 4 float arithmetic for node transforms: trs_matrix and multiply build world
 * matrices, determinant tests them, normal_matrix derives the normal transform from the upper-left
 * 3 × 3, and transform_point and transform_direction apply the results. Sums carry explicit
 * parentheses, so each one is evaluated in the same order.
 */
#include "model/gltf_transform.hpp"

#include "model/vector_math.hpp"

namespace veko {
namespace {

float dot(const Vec3& a, const Vec3& b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

Vec3 divided(const Vec3& v, float d) { return {v[0] / d, v[1] / d, v[2] / d}; }

// The first three entries of column c, that is its x, y and z rows.
Vec3 column(const Mat4& m, int c) { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2]}; }

}  // namespace

Mat4 identity_matrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 out{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // Entry (r, c) of a × b is row r of a, a[k * 4 + r], times column c of b, b[c * 4 +
            // k], summed over k from 0 to 3.
            out[c * 4 + r] = ((a[r] * b[c * 4] + a[4 + r] * b[c * 4 + 1]) + a[8 + r] * b[c * 4 + 2]) +
                             a[12 + r] * b[c * 4 + 3];
        }
    }
    return out;
}

Mat4 trs_matrix(const Vec3& t, const std::array<float, 4>& q, const Vec3& s) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float x2 = x + x, y2 = y + y, z2 = z + z;
    const float xx = x * x2, xy = x * y2, xz = x * z2;
    const float yy = y * y2, yz = y * z2, zz = z * z2;
    const float wx = w * x2, wy = w * y2, wz = w * z2;
    // The unit quaternion's rotation matrix with column j scaled by s[j], and the translation in
    // the last column. For example, q = (0, 0, 0, 1) with s = (2, 3, 4) gives the diagonal 2, 3,
    // 4, 1.
    return {(1.0f - (yy + zz)) * s[0], (xy + wz) * s[0], (xz - wy) * s[0], 0.0f,
            (xy - wz) * s[1], (1.0f - (xx + zz)) * s[1], (yz + wx) * s[1], 0.0f,
            (xz + wy) * s[2], (yz - wx) * s[2], (1.0f - (xx + yy)) * s[2], 0.0f,
            t[0], t[1], t[2], 1.0f};
}

float determinant(const Mat4& m) {
    // Expansion along the first column through the 2 × 2 minors of the last two columns.
    const float a0 = m[0], a1 = m[1], a2 = m[2], a3 = m[3];
    const float b0 = m[4], b1 = m[5], b2 = m[6], b3 = m[7];
    const float c0 = m[8], c1 = m[9], c2 = m[10], c3 = m[11];
    const float d0 = m[12], d1 = m[13], d2 = m[14], d3 = m[15];
    const float m23 = c2 * d3 - c3 * d2;
    const float m13 = c1 * d3 - c3 * d1;
    const float m12 = c1 * d2 - c2 * d1;
    const float m03 = c0 * d3 - c3 * d0;
    const float m02 = c0 * d2 - c2 * d0;
    const float m01 = c0 * d1 - c1 * d0;
    const float cof0 = (b1 * m23 - b2 * m13) + b3 * m12;
    const float cof1 = (b0 * m23 - b2 * m03) + b3 * m02;
    const float cof2 = (b0 * m13 - b1 * m03) + b3 * m01;
    const float cof3 = (b0 * m12 - b1 * m02) + b2 * m01;
    return ((a0 * cof0 - a1 * cof1) + a2 * cof2) - a3 * cof3;
}

Mat3 normal_matrix(const Mat4& m) {
    const Vec3 x = column(m, 0), y = column(m, 1), z = column(m, 2);
    const float d = dot(z, cross(x, y));
    // With x, y and z the unit axes, d = 1 and the result is the identity.
    return {divided(cross(y, z), d), divided(cross(z, x), d), divided(cross(x, y), d)};
}

Vec3 transform_point(const Mat4& m, const Vec3& p) {
    Vec3 out{};
    for (int r = 0; r < 3; ++r) out[r] = ((m[r] * p[0] + m[4 + r] * p[1]) + m[8 + r] * p[2]) + m[12 + r];
    return out;
}

Vec3 transform_direction(const Mat3& m, const Vec3& n) {
    Vec3 out{};
    for (int r = 0; r < 3; ++r) out[r] = (m[0][r] * n[0] + m[1][r] * n[1]) + m[2][r] * n[2];
    return out;
}

}  // namespace veko
