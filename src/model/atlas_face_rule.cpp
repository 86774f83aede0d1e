/*
 * Decides, with the library's float tolerances, whether the unwrapper drops a triangle for a
 * zero-length edge, a tiny area or nearly coincident corners.
 */
#include "model/atlas_face_rule.hpp"

#include <cmath>

#include "model/vector_math.hpp"

namespace veko {
namespace {

float length(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

bool coincide(const Vec3& p, const Vec3& q) {
    return std::fabs(p[0] - q[0]) <= kAtlasLengthTolerance && std::fabs(p[1] - q[1]) <= kAtlasLengthTolerance &&
           std::fabs(p[2] - q[2]) <= kAtlasLengthTolerance;
}

}  // namespace

bool atlas_leaves_out(const Vec3& a, const Vec3& b, const Vec3& c) {
    if (length(subtract(b, a)) <= 0.0f || length(subtract(c, b)) <= 0.0f || length(subtract(a, c)) <= 0.0f) return true;
    // Half the cross product's length is the triangle's area.
    if (length(cross(subtract(b, a), subtract(c, a))) * 0.5f <= kAtlasAreaTolerance) return true;
    // Corners may differ by less than the tolerance on each axis without being equal, which the
    // edge-length test above does not catch.
    return coincide(a, b) || coincide(a, c) || coincide(b, c);
}

}  // namespace veko
