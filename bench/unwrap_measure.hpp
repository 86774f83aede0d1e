#pragma once
// The quality figures of the UV sets an import generated, per material and summed over a model, as one JSON
// line (unwrap_metrics.hpp defines the figures). The atlas size is not stored in the model, so each generated
// material is unwrapped once more through the worker's own path (unwrap_welded_mesh), on the same welded mesh;
// that also shows whether the stored UVs are reproduced bit for bit. Faces the unwrapper leaves out of its atlas
// ("unchartedFaces") took the planar projection and are not measured. A material the unwrapper fails on
// ("failedCodes": material:code) took the planar projection whole; it counts in triangles, uvOutside and the
// inspect figures only.

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "model/mesh_unwrap.hpp"
#include "model/uv_check.hpp"
#include "model/uv_prepare.hpp"
#include "model/uv_weld.hpp"
#include "unwrap_metrics.hpp"

namespace veko::bench {

struct MaterialFigures {
    uint64_t triangles = 0;
    uint64_t skipped = 0;  // faces handed to the unwrapper that it put in no chart
    uint32_t charts = 0;
    uint64_t outside = 0;
    uint32_t width = 0, height = 0;
    uint64_t covered = 0;
    int32_t code = 0;
    bool usable = false;  // the atlas holds the material, perhaps without faces it left out
    bool reproduced = false;
    double seconds = 0;
    DistortionFigures distortion;
    uint64_t issues = 0;        // what inspect counts for the set
    uint64_t overlapPairs = 0;  // of those, pairs of overlapping triangles
};

// Triangles inspect reports as without UV area.
inline uint64_t inspect_degenerate_count(const Model& model, const std::vector<size_t>& tris, uint32_t set) {
    uint64_t count = 0;
    for (size_t t : tris) count += uv_triangle_issue(model.triangles[t], set) == kUvIssueDegenerate ? 1 : 0;
    return count;
}

inline MaterialFigures measure_material(const Model& model, uint64_t material, uint32_t set) {
    MaterialFigures figures;
    const std::vector<size_t> tris = collect_material_triangles(model, material);
    figures.triangles = tris.size();
    const WeldedMesh mesh = weld_material_triangles(model, tris);
    const std::vector<bool> flagged = flag_degenerate_triangles(mesh);

    std::vector<uint64_t> objects;
    for (const Named& object : model.objects) objects.push_back(object.id);
    figures.issues = check_material_uvs(model, material, set, objects).issueCount;
    figures.overlapPairs = figures.issues - inspect_degenerate_count(model, tris, set);

    // The faces the unwrapper saw (flagged ones take a planar projection and stay out of the atlas).
    std::vector<UnwrapFace> faces;
    std::vector<UnwrapFace> all;
    for (size_t k = 0; k < tris.size(); ++k) {
        const Triangle& t = model.triangles[tris[k]];
        UnwrapFace face;
        for (int c = 0; c < 3; ++c) face.vertices[c] = mesh.indices[3 * k + c];
        face.positions = t.positions;
        const UvTriple* uvs = t.uvs.find(set);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        face.uvs = uvs != nullptr ? *uvs : UvTriple{Vec2{nan, nan}, Vec2{nan, nan}, Vec2{nan, nan}};
        all.push_back(face);
        if (flagged[k]) continue;
        faces.push_back(face);
    }
    figures.outside = corners_outside_unit_square(all);

    if (!faces.empty()) {
        const auto start = std::chrono::steady_clock::now();
        const MeshUnwrap unwrap = unwrap_welded_mesh(mesh, flagged, 0);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.code = unwrap.code;
        figures.width = unwrap.width;
        figures.height = unwrap.height;
        figures.usable = unwrap.usable;
        figures.reproduced = unwrap.usable;
        // Faces left out took the planar projection: only the others are compared and measured.
        std::vector<UnwrapFace> charted;
        for (size_t f = 0; f < faces.size(); ++f) {
            if (!unwrapped_face_complete(unwrap.uvs, f)) {
                ++figures.skipped;
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                const Vec2 again{unwrap.uvs[6 * f + 2 * c], unwrap.uvs[6 * f + 2 * c + 1]};
                if (std::bit_cast<uint64_t>(again) != std::bit_cast<uint64_t>(faces[f].uvs[c])) figures.reproduced = false;
            }
            charted.push_back(faces[f]);
        }
        faces = std::move(charted);
    }
    if (!figures.usable) return figures;
    const std::vector<uint32_t> charts = chart_numbers(faces);
    figures.charts = chart_count(charts);
    if (figures.width > 0 && figures.height > 0) {
        figures.covered = covered_texels(faces, figures.width, figures.height);
        for (UnwrapFace& face : faces) {
            for (Vec2& uv : face.uvs) uv = {uv[0] * static_cast<float>(figures.width), uv[1] * static_cast<float>(figures.height)};
        }
    }
    figures.distortion = distortion_figures(faces, charts);
    return figures;
}

inline std::string json_number(double value) {
    if (!std::isfinite(value)) return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

inline std::string json_quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The figures of every generated material of the model, summed, as one JSON object (without its braces'
// trailing newline); `extra` is inserted after the name (e.g. "\"exponent\":3,").
inline std::string model_figures_json(const Model& model, const std::string& name, const std::string& extra = "") {
    uint64_t triangles = 0, skipped = 0, outside = 0, covered = 0, atlas_texels = 0, charts = 0, flipped = 0,
             degenerate = 0, issues = 0, overlaps = 0;
    double weight = 0, area_mean = 0, angle_mean = 0, area_worst = 0, angle_worst = 0, seconds = 0;
    bool reproduced = true;
    std::string sizes, codes;
    for (const auto& [material, set] : model.generatedChannels) {
        const MaterialFigures f = measure_material(model, material, set);
        triangles += f.triangles;
        outside += f.outside;
        seconds += f.seconds;
        issues += f.issues;
        overlaps += f.overlapPairs;
        if (!f.usable) {
            codes += (codes.empty() ? "" : ",") + std::to_string(material) + ":" + std::to_string(f.code);
            continue;
        }
        skipped += f.skipped;
        covered += f.covered;
        atlas_texels += uint64_t{f.width} * f.height;
        charts += f.charts;
        flipped += f.distortion.flipped;
        degenerate += f.distortion.uvDegenerate;
        weight += f.distortion.area3d;
        area_mean += f.distortion.area3d * f.distortion.areaMean;
        angle_mean += f.distortion.area3d * f.distortion.angleMean;
        area_worst = std::max(area_worst, f.distortion.areaWorst);
        angle_worst = std::max(angle_worst, f.distortion.angleWorst);
        reproduced = reproduced && f.reproduced;
        sizes += (sizes.empty() ? "" : ",") + std::to_string(f.width) + "x" + std::to_string(f.height);
    }
    if (weight > 0) {
        area_mean /= weight;
        angle_mean /= weight;
    } else {
        area_mean = angle_mean = area_worst = angle_worst = NAN;  // nothing the unwrapper made to measure
    }
    const double use = atlas_texels > 0 ? static_cast<double>(covered) / static_cast<double>(atlas_texels) : NAN;
    auto count = [](uint64_t n) { return std::to_string(n); };
    return "{\"model\":" + json_quoted(name) + "," + extra + "\"materials\":" + count(model.generatedChannels.size()) +
           ",\"triangles\":" + count(triangles) + ",\"charts\":" + count(charts) + ",\"unchartedFaces\":" + count(skipped) +
           ",\"uvOutside\":" + count(outside) + ",\"atlas\":" + json_quoted(sizes) + ",\"atlasUse\":" + json_number(use) +
           ",\"areaDistortionMean\":" + json_number(area_mean) + ",\"areaDistortionWorst\":" + json_number(area_worst) +
           ",\"angleDistortionMean\":" + json_number(angle_mean) + ",\"angleDistortionWorst\":" + json_number(angle_worst) +
           ",\"flipped\":" + count(flipped) + ",\"uvDegenerate\":" + count(degenerate) + ",\"inspectIssues\":" + count(issues) +
           ",\"overlapPairs\":" + count(overlaps) + ",\"reproduced\":" + (reproduced ? "true" : "false") +
           ",\"failedCodes\":" + json_quoted(codes) + ",\"warnings\":" + count(model.warnings.size()) +
           ",\"rerunSeconds\":" + json_number(seconds) + "}";
}

}  // namespace veko::bench
