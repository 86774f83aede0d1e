#pragma once
// Which faces the unwrapper leaves out of its atlas on its own: it measures each face against absolute
// tolerances and gives a face below them no UVs while the rest of the mesh is unwrapped. The test here repeats
// the library's, with its 32-bit arithmetic, so a face missing from the atlas can be told apart from a failure.

#include "model/model.hpp"

namespace veko {

// Corners closer than this on every axis count as one point, and a face of at most this area (in the units
// of the positions handed over) as no face: FLT_EPSILON, the library's own value for both.
inline constexpr float kAtlasLengthTolerance = 1.192092896e-07f;
inline constexpr float kAtlasAreaTolerance = 1.192092896e-07f;

// True when the library leaves the face with these corners out: an edge of no length, an area of at most
// kAtlasAreaTolerance, or two corners within kAtlasLengthTolerance of each other on every axis.
bool atlas_leaves_out(const Vec3& a, const Vec3& b, const Vec3& c);

}  // namespace veko
