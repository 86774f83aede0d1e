// Automatic unwrapping of one material: weld, unwrap through the atlas bridge, planar fallback.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "model/atlas_bridge.hpp"
#include "model/mesh_unwrap.hpp"
#include "model/unwrap_memory.hpp"
#include "model/uv_generate.hpp"
#include "model/uv_prepare.hpp"
#include "model/uv_weld.hpp"
#include "model/vector_math.hpp"

namespace veko {

static_assert(sizeof(Vec3) == 3 * sizeof(float), "welded positions are handed over as a float array");

namespace {

// The largest set number of the material's triangles plus one (saturating), 0 when none has a set.
uint32_t find_max_uv_set(const Model& model, const std::vector<size_t>& tris) {
    // Example: triangles carrying sets 0 and 2 give 3, a set none of them uses. If a triangle
    // carries the largest uint32 set, that set itself is returned rather than wrapping to 0.
    bool any = false;
    uint32_t largest = 0;
    for (size_t t : tris) {
        for (const auto& entry : model.triangles[t].uvs) {
            any = true;
            largest = std::max(largest, entry.first);
        }
    }
    if (!any) return 0;
    return largest == std::numeric_limits<uint32_t>::max() ? largest : largest + 1;
}

Box64 bounding_box(const std::vector<Vec3>& positions) {
    Box64 box;
    // The box starts inverted so that the first point sets both corners; with no positions min
    // stays above max, and planar_project_uvs then gives 0.5.
    box.min.fill(std::numeric_limits<double>::max());
    box.max.fill(-std::numeric_limits<double>::max());
    for (const Vec3& p : positions) {
        for (int axis = 0; axis < 3; ++axis) {
            box.min[axis] = std::min(box.min[axis], static_cast<double>(p[axis]));
            box.max[axis] = std::max(box.max[axis], static_cast<double>(p[axis]));
        }
    }
    return box;
}

// Welded face k belongs to tris[k]; its three corners are read through the welded index list.
std::array<Vec3, 3> welded_corners(const WeldedMesh& mesh, size_t k) {
    return {mesh.positions[mesh.indices[3 * k]], mesh.positions[mesh.indices[3 * k + 1]],
            mesh.positions[mesh.indices[3 * k + 2]]};
}

// NaN and infinity both become 0.5.
float finite_or_half(float value) { return std::isfinite(value) ? value : 0.5f; }

}  // namespace

std::array<int, 3> order_axes_by_extent(const Box64& box) {
    std::array<int, 3> axes{0, 1, 2};
    // Sorted by extent, largest first; stable_sort keeps x before y before z on ties. Extents x =
    // 2, y = 5, z = 5 give {1, 2, 0}.
    std::stable_sort(axes.begin(), axes.end(), [&](int a, int b) {
        return box.max[a] - box.min[a] > box.max[b] - box.min[b];
    });
    return axes;
}

UvTriple planar_project_uvs(const Box64& box, int u_axis, int v_axis, const std::array<Vec3, 3>& corners) {
    UvTriple uv{};
    const double extent_u = box.max[u_axis] - box.min[u_axis];
    const double extent_v = box.max[v_axis] - box.min[v_axis];
    for (size_t k = 0; k < 3; ++k) {
        // Each corner is placed by where it lies within the box. If the box spans x in [0, 4], a
        // corner at x = 1 gets u = 0.25. An extent of at most 1e-12 puts every corner at 0.5. v is
        // flipped by 1 - t.
        const double u = extent_u > 1e-12 ? (static_cast<double>(corners[k][u_axis]) - box.min[u_axis]) / extent_u : 0.5;
        const double t = extent_v > 1e-12 ? (static_cast<double>(corners[k][v_axis]) - box.min[v_axis]) / extent_v : 0.5;
        uv[k] = {static_cast<float>(u), 1.0f - static_cast<float>(t)};
    }
    return uv;
}

Result<GeneratedUvs> compute_material_uvs(const Model& model, uint64_t material, std::vector<size_t> tris,
                                          uint32_t atlas_threads) {
    // Returns an error when the material has no triangles.
    if (tris.empty()) return fail("材质 " + std::to_string(material) + " 没有三角形");

    const WeldedMesh mesh = weld_material_triangles(model, tris);
    const std::vector<bool> flagged = flag_degenerate_triangles(mesh);
    const uint32_t set = find_max_uv_set(model, tris);
    const Box64 box = bounding_box(mesh.positions);
    const std::array<int, 3> axes = order_axes_by_extent(box);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Starting every triple as NaN means any face left unfilled below ends up at 0.5 in the final
    // pass.
    std::vector<UvTriple> uvs(tris.size(), UvTriple{Vec2{nan, nan}, Vec2{nan, nan}, Vec2{nan, nan}});
    // The planar fallback is used when every welded face is flagged degenerate, so there is
    // nothing to unwrap.
    bool fallback = std::find(flagged.begin(), flagged.end(), false) == flagged.end();
    if (!fallback) {
        const MeshUnwrap unwrap = unwrap_welded_mesh(mesh, flagged, atlas_threads);
        // Running out of memory fails the material with its own message instead of falling back.
        if (unwrap.code == kAtlasOutOfMemory) {
            return fail(unwrap_out_of_memory_message(material));
        }
        if (unwrap.usable) {
            // Faces the library left out for their size take the planar projection, like zero-area ones.
            size_t next = 0;  // the next kept face
            // unwrap.uvs and leftOut hold only unflagged faces, six floats per face, so `next`
            // counts them. With flagged = {F, T, F}, face 0 reads kept 0, face 1 is projected, and
            // face 2 reads kept 1 at offset 6.
            for (size_t k = 0; k < tris.size(); ++k) {
                if (!flagged[k]) {
                    const size_t kept = next++;
                    if (!unwrap.leftOut[kept]) {
                        const float* out = &unwrap.uvs[6 * kept];
                        for (size_t c = 0; c < 3; ++c) uvs[k][c] = {out[2 * c], out[2 * c + 1]};
                        continue;
                    }
                }
                uvs[k] = planar_project_uvs(box, axes[0], axes[1], welded_corners(mesh, k));
            }
        } else {
            fallback = true;
        }
    }
    if (fallback) {
        for (size_t k = 0; k < tris.size(); ++k) uvs[k] = planar_project_uvs(box, axes[0], axes[1], welded_corners(mesh, k));
    }
    // Applies to unwrapped and projected coordinates alike: no NaN or infinity is stored.
    for (UvTriple& triple : uvs) {
        for (Vec2& corner : triple) corner = {finite_or_half(corner[0]), finite_or_half(corner[1])};
    }
    // tris is moved only now, after every read of it above.
    return GeneratedUvs{std::move(tris), set, std::move(uvs), fallback};
}

void store_material_uvs(Model& model, uint64_t material, const GeneratedUvs& generated) {
    // The fallback warning goes on the model; the triangles get their UVs in `set` either way.
    if (generated.planarFallback) {
        model.warnings.push_back("材质 " + std::to_string(material) +
                                 " 自动 UV 展开器异常，已改用简易平面投影（该材质接缝位置与展开器方案不同）");
    }
    for (size_t k = 0; k < generated.triangles.size(); ++k) {
        model.triangles[generated.triangles[k]].uvs.set(generated.set, generated.uvs[k]);
    }
    // Records which set was generated for this material.
    model.generatedChannels[material] = generated.set;
}

Result<uint32_t> generate_material_uvs(Model& model, uint64_t material) {
    // On failure, returns before store_material_uvs, so the model is left unchanged.
    Result<GeneratedUvs> generated = compute_material_uvs(model, material, collect_material_triangles(model, material));
    if (!generated) return generated.failure();
    store_material_uvs(model, material, *generated);
    return generated->set;
}

}  // namespace veko
