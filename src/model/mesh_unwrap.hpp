#pragma once
// One material's welded mesh through the unwrapper: its kept faces, at the size of its own (unwrap_scale.hpp),
// and what came back. Whether the output can be used is decided here once, for the import and for the tools
// that measure it.

#include <cstdint>
#include <vector>

#include "model/uv_weld.hpp"

namespace veko {

struct MeshUnwrap {
    int32_t code = 0;                // the bridge's status (atlas_bridge.hpp)
    uint32_t width = 0, height = 0;  // the atlas in texels, when the library made one
    std::vector<float> uvs;          // (u, v) per corner of the kept faces in order; NaN where none came back
    std::vector<bool> leftOut;       // per kept face: the library left it out for its size (atlas_face_rule.hpp)
    // The UVs serve: every kept face has all three, or was left out for its size, and at least one has them.
    // Any other gap (a chart whose flattening failed, an output that does not match the input) does not.
    bool usable = false;
};

// flagged: one per face of the mesh; flagged faces are not handed over. threads: as for generate_atlas_uvs.
MeshUnwrap unwrap_welded_mesh(const WeldedMesh& mesh, const std::vector<bool>& flagged, uint32_t threads);

// Whether kept face k (0-based among the kept faces) has all three corners in `uvs`.
bool unwrapped_face_complete(const std::vector<float>& uvs, size_t k);

// Judges what the library returned for the kept faces `kept` (three vertex numbers each) of `positions` as
// handed over: marks in leftOut (one per kept face) those without UVs that it leaves out for their size, and
// says whether the output serves, as MeshUnwrap::usable.
bool judge_unwrap_output(const std::vector<Vec3>& positions, const std::vector<uint32_t>& kept, int32_t code,
                         const std::vector<float>& uvs, std::vector<bool>& leftOut);

}  // namespace veko
