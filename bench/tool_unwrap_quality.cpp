// Quality of the UV sets an import generated: reads a model.json written by `veko-worker import` and prints one
// JSON line for it (unwrap_metrics.hpp defines the figures). The atlas size is not stored in model.json, so
// each generated material is unwrapped once more through the worker's own bridge, on the same welded mesh;
// that also shows whether the stored UVs are reproduced bit for bit. Faces the unwrapper leaves out of its atlas
// ("unchartedFaces") took the planar projection and are not measured. A material the unwrapper fails on
// ("failedCodes": material:code) took the planar projection whole; it counts in triangles and uvOutside only.
//   tool_unwrap_quality MODEL_JSON [--name NAME]
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "model/atlas_bridge.hpp"
#include "model/model_json_read.hpp"
#include "model/uv_prepare.hpp"
#include "model/uv_weld.hpp"
#include "support/file_descriptor.hpp"
#include "unwrap_metrics.hpp"

namespace {

using namespace veko;
using namespace veko::bench;

// Whether the unwrapper gave every corner of face f a UV: it leaves out faces that are too small by its own
// absolute measure, and the worker projects those like zero-area ones.
bool face_complete(const std::vector<float>& out, size_t f) {
    for (size_t i = 6 * f; i < 6 * f + 6; ++i) {
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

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
};

MaterialFigures measure_material(const Model& model, uint64_t material, uint32_t set) {
    MaterialFigures figures;
    const std::vector<size_t> tris = collect_material_triangles(model, material);
    figures.triangles = tris.size();
    const WeldedMesh mesh = weld_material_triangles(model, tris);
    const std::vector<bool> flagged = flag_degenerate_triangles(mesh);

    // The faces the unwrapper saw (flagged ones take a planar projection and stay out of the atlas).
    std::vector<UnwrapFace> faces;
    std::vector<uint32_t> indices;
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
        indices.insert(indices.end(), face.vertices.begin(), face.vertices.end());
    }
    figures.outside = corners_outside_unit_square(all);

    if (!indices.empty()) {
        std::vector<float> out(2 * indices.size());
        const auto start = std::chrono::steady_clock::now();
        figures.code = generate_atlas_uvs(reinterpret_cast<const float*>(mesh.positions.data()), indices.data(),
                                          static_cast<uint32_t>(mesh.positions.size()),
                                          static_cast<uint32_t>(indices.size()), out.data(), &figures.width,
                                          &figures.height);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::vector<bool> complete(faces.size());
        for (size_t f = 0; f < faces.size(); ++f) complete[f] = face_complete(out, f);
        figures.usable = figures.code == kAtlasOk ||
                         (figures.code == kAtlasIncomplete && std::find(complete.begin(), complete.end(), true) != complete.end());
        // Faces left out took the planar projection: only the others are compared and measured.
        figures.reproduced = figures.usable;
        std::vector<UnwrapFace> charted;
        for (size_t f = 0; f < faces.size(); ++f) {
            if (!complete[f]) {
                ++figures.skipped;
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                const Vec2 again{out[6 * f + 2 * c], out[6 * f + 2 * c + 1]};
                if (std::bit_cast<uint64_t>(again) != std::bit_cast<uint64_t>(faces[f].uvs[c])) figures.reproduced = false;
            }
            charted.push_back(faces[f]);
        }
        faces = std::move(charted);
    }
    // A material the unwrapper failed on took the planar projection: its figures would describe that, not the
    // unwrapper, so they are left out (the failure is reported).
    if (!figures.usable) return figures;
    const std::vector<uint32_t> charts = chart_numbers(faces);
    figures.charts = chart_count(charts);
    if (figures.width > 0 && figures.height > 0) {
        figures.covered = covered_texels(faces, figures.width, figures.height);
        // Distortion is the charts' own, in texels: the unit square's width and height scale u and v apart.
        for (UnwrapFace& face : faces) {
            for (Vec2& uv : face.uvs) uv = {uv[0] * static_cast<float>(figures.width), uv[1] * static_cast<float>(figures.height)};
        }
    }
    figures.distortion = distortion_figures(faces, charts);
    return figures;
}

std::string number(double value) {
    if (!std::isfinite(value)) return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--name")) {
        std::fprintf(stderr, "usage: tool_unwrap_quality MODEL_JSON [--name NAME]\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::string name = argc == 4 ? argv[3] : path;
    Result<FileDescriptor> file = open_for_reading(path);
    if (!file) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), file.error().c_str());
        return 1;
    }
    Result<Model> model = read_model_json(std::move(*file));
    if (!model) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), model.error().c_str());
        return 1;
    }

    uint64_t triangles = 0, skipped = 0, outside = 0, covered = 0, atlas_texels = 0, charts = 0, flipped = 0, degenerate = 0;
    double weight = 0, area_mean = 0, angle_mean = 0, area_worst = 0, angle_worst = 0, seconds = 0;
    bool reproduced = true;
    std::string sizes, codes;
    for (const auto& [material, set] : model->generatedChannels) {
        const MaterialFigures f = measure_material(*model, material, set);
        triangles += f.triangles;
        outside += f.outside;
        seconds += f.seconds;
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
    std::printf(
        "{\"model\":%s,\"materials\":%zu,\"triangles\":%llu,\"charts\":%llu,\"unchartedFaces\":%llu,\"uvOutside\":%llu,\"atlas\":%s,"
        "\"atlasUse\":%s,\"areaDistortionMean\":%s,\"areaDistortionWorst\":%s,\"angleDistortionMean\":%s,"
        "\"angleDistortionWorst\":%s,\"flipped\":%llu,\"uvDegenerate\":%llu,\"reproduced\":%s,\"failedCodes\":%s,"
        "\"warnings\":%zu,\"rerunSeconds\":%s}\n",
        quoted(name).c_str(), model->generatedChannels.size(), static_cast<unsigned long long>(triangles),
        static_cast<unsigned long long>(charts), static_cast<unsigned long long>(skipped),
        static_cast<unsigned long long>(outside), quoted(sizes).c_str(),
        number(use).c_str(), number(area_mean).c_str(), number(area_worst).c_str(), number(angle_mean).c_str(),
        number(angle_worst).c_str(), static_cast<unsigned long long>(flipped),
        static_cast<unsigned long long>(degenerate), reproduced ? "true" : "false", quoted(codes).c_str(),
        model->warnings.size(), number(seconds).c_str());
    return 0;
}
