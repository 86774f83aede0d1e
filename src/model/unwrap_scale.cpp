#include "model/unwrap_scale.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace veko {
namespace {

// The mean edge length of the faces, in 64-bit floats: every operation on 32-bit inputs then commutes with a
// power-of-two factor, so the result carries the factor exactly and the exponent chosen from it moves with it.
double mean_edge_length(const std::vector<Vec3>& positions, const std::vector<uint32_t>& indices) {
    double sum = 0;
    for (size_t i = 0; i < indices.size(); i += 3) {
        for (size_t c = 0; c < 3; ++c) {
            const Vec3& p = positions[indices[i + c]];
            const Vec3& q = positions[indices[i + (c + 1) % 3]];
            const double dx = static_cast<double>(q[0]) - p[0];
            const double dy = static_cast<double>(q[1]) - p[1];
            const double dz = static_cast<double>(q[2]) - p[2];
            sum += std::sqrt(dx * dx + dy * dy + dz * dz);
        }
    }
    return sum / static_cast<double>(indices.size());
}

}  // namespace

int unwrap_scale_exponent(const std::vector<Vec3>& positions, const std::vector<uint32_t>& indices) {
    if (indices.empty()) return 0;
    const double edge = mean_edge_length(positions, indices);
    if (!(edge > 0) || !std::isfinite(edge)) return 0;
    int exponent = kUnwrapEdgeExponent - std::ilogb(edge);  // edge × 2^exponent lies in the binade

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
