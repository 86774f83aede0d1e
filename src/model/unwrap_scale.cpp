#include "model/unwrap_scale.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

namespace veko {
namespace {

struct MeshSize {
    double meanEdge = 0;
    double area = 0;
};

// The mean edge length and the total area of the faces, in 64-bit floats: every operation on 32-bit inputs then
// commutes with a power-of-two factor, so the results carry the factor exactly and the exponents chosen from them
// move with it.
MeshSize mesh_size(const std::vector<Vec3>& positions, const std::vector<uint32_t>& indices) {
    MeshSize size;
    for (size_t i = 0; i < indices.size(); i += 3) {
        std::array<std::array<double, 3>, 3> edges;
        for (size_t c = 0; c < 3; ++c) {
            const Vec3& p = positions[indices[i + c]];
            const Vec3& q = positions[indices[i + (c + 1) % 3]];
            for (size_t axis = 0; axis < 3; ++axis) edges[c][axis] = static_cast<double>(q[axis]) - p[axis];
            size.meanEdge += std::sqrt(edges[c][0] * edges[c][0] + edges[c][1] * edges[c][1] + edges[c][2] * edges[c][2]);
        }
        const auto& a = edges[0];
        const auto& b = edges[1];
        const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
        size.area += 0.5 * std::sqrt(x * x + y * y + z * z);
    }
    size.meanEdge /= static_cast<double>(indices.size());
    return size;
}

}  // namespace

int unwrap_scale_exponent(const std::vector<Vec3>& positions, const std::vector<uint32_t>& indices) {
    if (indices.empty()) return 0;
    const MeshSize size = mesh_size(positions, indices);
    if (!(size.meanEdge > 0) || !std::isfinite(size.meanEdge)) return 0;
    int exponent = kUnwrapEdgeExponent - std::ilogb(size.meanEdge);  // the mean edge × 2^exponent lies in the binade
    // A material of a few faces is made larger, until its area is at least 1: ilogb(area) = k
    // puts area × 4^-(k >> 1) in [1, 4).
    if (size.area > 0 && std::isfinite(size.area)) exponent = std::max(exponent, -(std::ilogb(size.area) >> 1));

    float largest = 0, smallest = FLT_MAX;
    for (const Vec3& p : positions) {
        for (float x : p) {
            const float magnitude = std::fabs(x);
            largest = std::max(largest, magnitude);
            if (magnitude > 0) smallest = std::min(smallest, magnitude);
        }
    }
    // ilogb(x) = k for x in [2^k, 2^(k+1)): the largest stays below 2^kUnwrapMagnitudeExponent while
    // k + exponent < kUnwrapMagnitudeExponent, and the smallest nonzero stays at or above FLT_MIN = 2^-126 while
    // k + exponent >= -126.
    if (smallest < FLT_MAX) exponent = std::max(exponent, -126 - std::ilogb(smallest));
    if (largest > 0) exponent = std::min(exponent, kUnwrapMagnitudeExponent - 1 - std::ilogb(largest));
    return exponent;
}

std::vector<Vec3> scale_positions(const std::vector<Vec3>& positions, int exponent) {
    std::vector<Vec3> scaled(positions);
    if (exponent == 0) return scaled;
    for (Vec3& p : scaled) {
        for (float& x : p) x = std::ldexp(x, exponent);
    }
    return scaled;
}

}  // namespace veko
