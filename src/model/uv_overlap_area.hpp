#pragma once
// The clipped overlap area of two UV triangles, which decides whether the UV check counts them as
// overlapping.

#include "model/model.hpp"

namespace veko {

// Area above which two triangles count as overlapping.
inline constexpr double kUvOverlapAreaThreshold = 1e-10;

// Area of `a` clipped by `b` (either winding), in 64-bit floats. `a` is the triangle earlier in sweep order.
double uv_overlap_area(const UvTriple& a, const UvTriple& b);

}  // namespace veko
