#pragma once
// Small models and options for the rasteriser tests.

#include <string>
#include <vector>

#include "bake/uv_raster.hpp"
#include "job/cancel_check.hpp"
#include "job/events.hpp"
#include "job/job_result.hpp"
#include "job/options.hpp"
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

// Where a test run's progress events go.
struct RasterEvents {
    LineWriter out;
};

// One rasterisation as a bake job runs it: options as the job file gives them, the job's cancel file, its
// progress events, and the coverage recorded in the job result.
struct RasterRun {
    TempDir dir;
    Options options;
    JobResult result;
    std::vector<std::string> events;
    RasterEvents progress;

    explicit RasterRun(uint32_t resolution, bool uv = false) {
        options.resolution = resolution;
        options.uv = uv;
        options.objects = {0, 1, 2, 3};
        options.cancelPath = dir.file("cancel");
        progress.out = [this](std::string_view line) { events.emplace_back(line); };
    }

    RasterRequest request(uint64_t material, const TriangleComponents* components) const {
        return RasterRequest{material, 0, options.resolution, options.objects, options.uv, components};
    }

    RasterCallbacks callbacks(uint64_t material) const {
        return RasterCallbacks{cancel_file_test(options.cancelPath), [this, material] {
                                   emit_progress("job", "材质 0 · Wood · 准备 UV 像素", "raster", "", material, 0, 1, 0,
                                                 1, 0.0, std::nullopt, progress.out);
                               }};
    }

    Result<MaterialRaster> record(Result<MaterialRaster> raster, uint64_t material) {
        if (raster) result.uvCoverage.push_back(raster_coverage(material, *raster));
        return raster;
    }

    Result<MaterialRaster> run(const Model& model, const TriangleComponents* components = nullptr,
                               uint64_t material = 0) {
        return record(rasterize_material(model, request(material, components), callbacks(material)), material);
    }
};

inline Model model_of(std::vector<Triangle> triangles) {
    Model model;
    model.triangles = std::move(triangles);
    return model;
}

}  // namespace veko::testing
