#include "model/model_loading.hpp"

#include <atomic>
#include <filesystem>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "model/gltf_import.hpp"
#include "model/obj_import.hpp"
#include "model/vector_math.hpp"
#include "support/regular_file.hpp"
#include "support/utf8.hpp"

namespace veko {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr size_t kMaxDegenerateExamples = 5;

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

Status check_model_memory(uint64_t bytes, const platform::AvailableMemorySource& memory) {
    const Result<uint64_t> available = memory();
    if (!available) return available.failure();
    const uint64_t half = *available / 2;
    if (bytes <= UINT64_MAX / 20 && bytes * 20 <= half) return {};
    return fail("模型解析内存预检查失败：输入缓冲区 " + std::to_string(bytes / kMiB) + " MiB，当前可用内存 " +
                std::to_string(*available / kMiB) + " MiB");
}

Result<Model> load_model(const std::string& path, const platform::AvailableMemorySource& memory) {
    uint64_t model_bytes = 0;
    {
        // Opened rather than looked up, so that a FIFO or a device is refused before anything reads it. A
        // folder is left to the importers, whose reads report it in the system's words.
        Result<OpenedInput> opened = open_input(path);
        if (!opened) return opened.failure();
        if (opened->kind == InputKind::Other) return fail(not_a_regular_file_text(path));
        model_bytes = opened->size;
    }
    if (Status status = check_model_memory(model_bytes, memory); !status) return status.failure();

    const std::filesystem::path file(path);
    Model model;
    model.name = utf8_lossy(file.stem().native());
    std::string extension = file.extension().native();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    model.sourceFormat = ascii_lower(utf8_lossy(extension));
    model.units = "模型单位";

    std::vector<Triangle> raw;
    Status imported;
    if (model.sourceFormat == "obj") {
        imported = import_obj(path, model_bytes, memory, model, raw);
    } else if (model.sourceFormat == "gltf" || model.sourceFormat == "glb") {
        imported = import_gltf_scene(path, model_bytes, memory, model, raw);
    } else {
        return fail("仅支持 OBJ、GLB 和 glTF");
    }
    if (!imported) return imported.failure();
    return finish_model(std::move(raw), std::move(model));
}

Result<Model> finish_model(std::vector<Triangle> raw, Model model) {
    if (raw.empty()) return fail("模型没有三角网格");
    // Each triangle's own checks and normal repair run side by side; what depends on the order (the
    // examples, the kept order, the bounds) follows in one pass.
    std::vector<uint8_t> dropped(raw.size(), 0);
    std::atomic<bool> non_finite = false;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, raw.size(), 4096), [&](const tbb::blocked_range<size_t>& range) {
        for (size_t i = range.begin(); i != range.end(); ++i) {
            Triangle& triangle = raw[i];
            const auto& p = triangle.positions;
            for (const Vec3& corner : p) {
                if (!std::isfinite(corner[0]) || !std::isfinite(corner[1]) || !std::isfinite(corner[2])) {
                    non_finite.store(true, std::memory_order_relaxed);
                }
            }
            const Vec3 face = normalize_or_zero(cross(subtract(p[1], p[0]), subtract(p[2], p[0])));
            if (face[0] == 0.0f && face[1] == 0.0f && face[2] == 0.0f) {
                dropped[i] = 1;
                continue;
            }
            for (Vec3& normal : triangle.normals) {
                const Vec3 unit = normalize_or_zero(normal);
                const bool zero = unit[0] == 0.0f && unit[1] == 0.0f && unit[2] == 0.0f;
                const bool finite = std::isfinite(unit[0]) && std::isfinite(unit[1]) && std::isfinite(unit[2]);
                normal = (zero || !finite) ? face : unit;
            }
        }
    });
    if (non_finite.load()) return fail("模型坐标包含非有限值");

    size_t kept = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (dropped[i]) {
            ++model.degenerateFaces;
            if (model.degenerateExamples.size() < kMaxDegenerateExamples) {
                model.degenerateExamples.push_back("对象 " + std::to_string(raw[i].object) + " 面 " +
                                                   std::to_string(raw[i].sourceFace));
            }
            continue;
        }
        for (const Vec3& corner : raw[i].positions) {
            for (int axis = 0; axis < 3; ++axis) {
                model.bounds.min[axis] = std::min(model.bounds.min[axis], corner[axis]);
                model.bounds.max[axis] = std::max(model.bounds.max[axis], corner[axis]);
            }
        }
        if (kept != i) raw[kept] = std::move(raw[i]);
        ++kept;
    }
    // With no triangle left the model has no bounds, and neither a bake nor the UV checks have a surface to
    // work on: refuse it here rather than write a model.json that nothing can read back.
    if (kept == 0) {
        return fail("模型的全部 " + std::to_string(model.degenerateFaces) + " 个三角形都没有面积，请修复模型后导出");
    }
    raw.resize(kept);
    model.triangles = std::move(raw);
    return model;
}

}  // namespace veko
