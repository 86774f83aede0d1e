/*
 * Hands the unflagged faces of a welded mesh to generate_atlas_uvs, with positions rescaled by
 * unwrap_scale_exponent, and then judges what came back. Every UV starts as NaN, so any corner the
 * library does not write reads as missing. The output is accepted on full success, or on an
 * incomplete result where each gap is a face the size rule leaves out and at least one face came
 * back complete.
 */
#include "model/mesh_unwrap.hpp"

#include <cmath>
#include <limits>

#include "model/atlas_bridge.hpp"
#include "model/atlas_face_rule.hpp"
#include "model/unwrap_scale.hpp"

namespace veko {

// Face k owns the six floats starting at 6k, the (u, v) of its three corners. A NaN or infinity in
// any of them marks the face as lacking UVs.
bool unwrapped_face_complete(const std::vector<float>& uvs, size_t k) {
    for (size_t i = 6 * k; i < 6 * k + 6; ++i) {
        if (!std::isfinite(uvs[i])) return false;
    }
    return true;
}

bool judge_unwrap_output(const std::vector<Vec3>& positions, const std::vector<uint32_t>& kept, int32_t code,
                         const std::vector<float>& uvs, std::vector<bool>& leftOut) {
    leftOut.assign(kept.size() / 3, false);
    if (code == kAtlasOk) return true;
    if (code != kAtlasIncomplete) return false;
    bool any_complete = false, unexplained = false;
    for (size_t k = 0; k < leftOut.size(); ++k) {
        if (unwrapped_face_complete(uvs, k)) {
            any_complete = true;
            continue;
        }
        leftOut[k] = atlas_leaves_out(positions[kept[3 * k]], positions[kept[3 * k + 1]], positions[kept[3 * k + 2]]);
        unexplained = unexplained || !leftOut[k];
    }
    // A result with no complete face is rejected even when every gap is explained, for example
    // when all faces were left out for their size.
    return any_complete && !unexplained;
}

MeshUnwrap unwrap_welded_mesh(const WeldedMesh& mesh, const std::vector<bool>& flagged, uint32_t threads) {
    std::vector<uint32_t> kept;
    kept.reserve(mesh.indices.size());
    for (size_t k = 0; k < flagged.size(); ++k) {
        if (!flagged[k]) kept.insert(kept.end(), mesh.indices.begin() + 3 * k, mesh.indices.begin() + 3 * k + 3);
    }
    MeshUnwrap unwrap;
    unwrap.uvs.assign(2 * kept.size(), std::numeric_limits<float>::quiet_NaN());
    const std::vector<Vec3> positions = scale_positions(mesh.positions, unwrap_scale_exponent(mesh.positions, kept));
    unwrap.code = generate_atlas_uvs(reinterpret_cast<const float*>(positions.data()), kept.data(),
                                     static_cast<uint32_t>(positions.size()), static_cast<uint32_t>(kept.size()),
                                     unwrap.uvs.data(), &unwrap.width, &unwrap.height, threads);
    unwrap.usable = judge_unwrap_output(positions, kept, unwrap.code, unwrap.uvs, unwrap.leftOut);
    return unwrap;
}

}  // namespace veko
