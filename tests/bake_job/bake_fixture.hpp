#pragma once
// A small model written as model.json by the record writer, job options for it, and an in-process run of
// the bake driver that captures its event lines.

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "bake/bake_job.hpp"
#include "helpers/run_worker.hpp"
#include "io/atomic_file.hpp"
#include "model/model_json_write.hpp"
#include "support/json_value.hpp"
#include "support/json_write.hpp"

namespace veko::testing {

// A triangle in object `object` lying at (u, v, 0.5) with normal (0, 0, 1), UV set `set`.
inline Triangle flat_triangle(const UvTriple& uv, uint64_t material, uint64_t object = 0, uint32_t set = 0) {
    Triangle t;
    for (int i = 0; i < 3; ++i) {
        t.positions[i] = {uv[i][0], uv[i][1], 0.5f};
        t.normals[i] = {0.0f, 0.0f, 1.0f};
    }
    t.uvs.set(set, uv);
    t.object = object;
    t.material = material;
    return t;
}

// Material 0 ("Wood") covers the UV square [0.25, 0.75]²; material 1 (" Metal ") a small triangle near
// (0.05, 0.05); material 2 ("Empty") lies only in object 1; material 3 ("Shared") is two triangles drawn
// over the same UV square [0.5, 0.75]², so every pixel of it is shared. Bounds: (0, 0, 0)–(1, 1, 1).
inline Model sample_model() {
    Model model;
    model.name = "sample";
    model.units = "meters";
    model.sourceFormat = "obj";
    model.objects = {{0, "body"}, {1, "other"}};
    model.materials = {{0, "Wood"}, {1, " Metal "}, {2, "Empty"}, {3, "Shared"}};
    const Vec2 a{0.25f, 0.25f}, b{0.75f, 0.25f}, c{0.75f, 0.75f}, d{0.25f, 0.75f};
    model.triangles = {
        flat_triangle({a, b, c}, 0),
        flat_triangle({a, c, d}, 0),
        flat_triangle({Vec2{0.05f, 0.05f}, Vec2{0.2f, 0.05f}, Vec2{0.05f, 0.2f}}, 1),
        flat_triangle({Vec2{0.1f, 0.5f}, Vec2{0.2f, 0.5f}, Vec2{0.1f, 0.6f}}, 2, 1),
    };
    const Vec2 e{0.5f, 0.5f}, f{0.75f, 0.5f}, g{0.75f, 0.75f}, h{0.5f, 0.75f};
    for (int copy = 0; copy < 2; ++copy) {
        model.triangles.push_back(flat_triangle({e, f, g}, 3));
        model.triangles.push_back(flat_triangle({e, g, h}, 3));
    }
    model.bounds = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
    return model;
}

inline void write_model_json(const std::string& path, const Model& model) {
    const Status written =
        write_json_file(path, [&](json::StreamWriter& writer) { return serialize_model(model, writer); });
    if (!written) throw std::runtime_error(written.error());
}

// Options for `model.json` in `dir`: object 0, output {dir}/out, cancel file {dir}/cancel, 512², 8 bits,
// margin 4, only uv selected.
inline Options sample_options(const TempDir& dir) {
    Options o;
    o.jobId = "file-job";
    o.modelPath = dir.file("model.json");
    o.output = dir.file("out");
    o.cancelPath = dir.file("cancel");
    o.objects = {0};
    o.materials = {0};
    o.resolution = 512;
    o.samples = 64;
    o.bits = 8;
    o.margin = 4;
    o.distance = 1.0f;
    o.uv = true;
    return o;
}

// The job file of `o` in its object form (absent optional settings left out).
inline std::string job_file_text(const Options& o) {
    json::Object job{{"jobId", o.jobId},       {"modelPath", o.modelPath},   {"output", o.output},
                     {"cancelPath", o.cancelPath}, {"device", uint64_t{o.device}}, {"resolution", uint64_t{o.resolution}},
                     {"samples", uint64_t{o.samples}}, {"denoise", o.denoise}, {"distance", o.distance},
                     {"margin", uint64_t{o.margin}}, {"selfOnly", o.selfOnly}, {"ao", o.ao},
                     {"uv", o.uv},             {"id", o.id},                 {"normal", o.normal},
                     {"worldNormal", o.worldNormal}, {"curvature", o.curvature}, {"position", o.position},
                     {"thickness", o.thickness}, {"bits", uint64_t{o.bits}}};
    json::Array objects, materials;
    for (auto v : o.objects) objects.emplace_back(v);
    for (auto v : o.materials) materials.emplace_back(v);
    job.emplace("objects", std::move(objects));
    job.emplace("materials", std::move(materials));
    json::Object channels;
    for (const auto& [m, set] : o.channels) channels.emplace(std::to_string(m), uint64_t{set});
    job.emplace("channels", std::move(channels));
    if (o.oidnDir) job.emplace("oidnDir", *o.oidnDir);
    if (o.curvatureConvexStrength) job.emplace("curvatureConvexStrength", double{*o.curvatureConvexStrength});
    if (o.curvatureConcaveStrength) job.emplace("curvatureConcaveStrength", double{*o.curvatureConcaveStrength});
    return json::to_compact(json::Value(std::move(job)));
}

// The bake driver run in this process; event lines captured, optionally reacting to each line.
struct DriverRun {
    std::mutex lock;
    std::vector<std::string> lines;
    std::function<void(const std::string&)> on_line;

    Result<JobResult> run(const Options& options, BakeSystem system = machine_bake_system()) {
        BakeSink sink{"cli-job", [this](std::string_view line) {
                          std::string text(line);
                          {
                              std::lock_guard guard(lock);
                              lines.push_back(text);
                          }
                          if (on_line) on_line(text);
                      }};
        return run_bake(options, sink, system);
    }

    // The lines whose stage is not "raster" (the rasteriser reports on its own timing).
    std::vector<std::string> driver_lines() const {
        std::vector<std::string> out;
        for (const auto& line : lines) {
            if (line.find("\"stage\":\"raster\"") == std::string::npos) out.push_back(line);
        }
        return out;
    }
};

}  // namespace veko::testing
