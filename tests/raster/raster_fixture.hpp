#pragma once
// Small models and options for the rasteriser tests.

#include <string>
#include <vector>

#include "bake/uv_raster.hpp"
#include "helpers/run_worker.hpp"

namespace veko::testing {

// A triangle lying in the z = 0 plane at its UV corners, normals (0, 0, 1), UV set 0.
inline Triangle uv_triangle(const UvTriple& uv, uint64_t object = 0, uint64_t material = 0) {
    Triangle t;
    for (int i = 0; i < 3; ++i) {
        t.positions[i] = {uv[i][0], uv[i][1], 0.0f};
        t.normals[i] = {0.0f, 0.0f, 1.0f};
    }
    t.uvs.set(0, uv);
    t.object = object;
    t.material = material;
    return t;
}

struct RasterRun {
    TempDir dir;
    Options options;
    JobResult result;
    std::vector<std::string> events;
    RasterProgress progress;

    explicit RasterRun(uint32_t resolution, bool uv = false) {
        options.resolution = resolution;
        options.uv = uv;
        options.objects = {0, 1, 2, 3};
        options.cancelPath = dir.file("cancel");
        progress.jobId = "job";
        progress.label = "材质 0 · Wood";
        progress.materialTotal = 1;
        progress.mapTotal = 1;
        progress.out = [this](std::string_view line) { events.emplace_back(line); };
    }

    Result<MaterialRaster> run(const Model& model, const TriangleComponents* components = nullptr,
                               uint64_t material = 0) {
        return rasterize_material(model, material, 0, options, components, progress, result);
    }
};

inline Model model_of(std::vector<Triangle> triangles) {
    Model model;
    model.triangles = std::move(triangles);
    return model;
}

}  // namespace veko::testing
