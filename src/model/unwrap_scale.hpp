#pragma once
// The size at which a material is unwrapped. The unwrapper's tolerances are absolute lengths and areas, so the
// same mesh would unwrap differently in metres and in millimetres, and poorly where its faces come near those
// tolerances. Its positions are therefore handed over multiplied by a power of two chosen from the mesh itself:
// the mean edge length of its faces lands in one fixed binade (or higher, for a mesh of a few faces). A power of
// two changes no digit of a float, so the same mesh in any unit hands the library the very same numbers and gets
// byte-identical UVs.

#include <cstdint>
#include <vector>

#include "model/model.hpp"

namespace veko {

// The binade the mean edge length is brought into: [2^kUnwrapEdgeExponent, 2^(kUnwrapEdgeExponent + 1)). Measured
// over tori of 10,000 to 3 million triangles, rough spheres, a terrain and real models at every power of two from
// 2^-20 to 2^20 of their size, the unwrap stays at its best from a mean edge of about 2^-2.5 to about 2^1.5 (below,
// flattenings fold and small faces drop out; above, the largest charts split worse): this binade is its middle.
inline constexpr int kUnwrapEdgeExponent = -1;

// The library sizes its atlas from the total area of the charts, but never as if it were below 0.75 square units:
// a material of a few faces, at the size above, would get charts too small for their padding. Such a material is
// handed over larger instead, with a total area of at least 1 (and below 4).

// Scaled coordinates stay below 2^kUnwrapMagnitudeExponent, so that the library's squares and products of
// them stay finite in 32-bit floats, and nonzero ones stay normal floats.
inline constexpr int kUnwrapMagnitudeExponent = 30;

// The exponent e of the factor 2^e for these positions, from the edges and the area of the faces given by
// `indices` (three per face; an empty list gives 0). Where the preferred factor would push a coordinate out of the range above,
// the nearest factor that keeps every coordinate in it is taken; overflow is avoided first.
int unwrap_scale_exponent(const std::vector<Vec3>& positions, const std::vector<uint32_t>& indices);

// The positions times 2^exponent.
std::vector<Vec3> scale_positions(const std::vector<Vec3>& positions, int exponent);

}  // namespace veko
