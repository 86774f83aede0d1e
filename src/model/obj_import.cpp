// OBJ import: the pre-scan's objects and material names joined with the reader's geometry, face by face.
#include <atomic>
#include <filesystem>
#include <unordered_map>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "model/model_loading.hpp"
#include "model/obj_import.hpp"
#include "model/obj_reader.hpp"
#include "model/obj_scan.hpp"
#include "platform/huge_pages.hpp"
#include "support/utf8.hpp"

namespace veko {
namespace {

constexpr uint64_t kNoId = UINT64_MAX;

// Objects in the order of their first face; maps each pre-scan object to its model id.
std::vector<uint64_t> collect_objects(const ObjScan& scan, Model& model) {
    std::vector<uint64_t> ids(scan.objects.size(), kNoId);
    for (const ObjFaceRecord& face : scan.faces) {
        if (ids[face.object] != kNoId) continue;
        ids[face.object] = model.objects.size();
        model.objects.push_back(Named{model.objects.size(), utf8_lossy(scan.objects[face.object])});
    }
    return ids;
}

// Warns about every mtllib name that does not name an existing regular file beside the model.
void warn_missing_material_files(const std::string& path, const ObjScan& scan, Model& model) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (const std::string& name : scan.mtllibNames) {
        const std::filesystem::path joined = folder / name;
        std::error_code error;
        if (!std::filesystem::is_regular_file(joined, error)) {
            model.warnings.push_back("找不到 OBJ 引用的材质文件 " + utf8_lossy(joined.native()) +
                                     "，已从 usemtl 恢复材质槽。");
        }
    }
}

// Materials: the MTL names, then the usemtl names not among them, then the default material. Returns the
// model material id of every usemtl name.
std::vector<uint64_t> collect_materials(const ObjScan& scan, std::vector<std::string> mtl_names, Model& model,
                                        uint64_t& default_id) {
    std::unordered_map<std::string, uint64_t> lookup;  // the last entry of a repeated name wins
    for (std::string& name : mtl_names) {
        lookup[name] = model.materials.size();
        model.materials.push_back(Named{model.materials.size(), std::move(name)});
    }
    for (const std::string& name : scan.usemtlNames) {
        if (lookup.contains(name)) continue;
        lookup[name] = model.materials.size();
        model.materials.push_back(Named{model.materials.size(), name});
    }
    default_id = model.materials.size();
    model.materials.push_back(Named{default_id, "默认材质"});
    std::vector<uint64_t> usemtl_ids;
    usemtl_ids.reserve(scan.usemtlNames.size());
    for (const std::string& name : scan.usemtlNames) usemtl_ids.push_back(lookup.at(name));
    return usemtl_ids;
}

// The raw triangle of face g, whose corners start at `first` in the corner lists; indices are checked already.
Triangle build_triangle(const ObjGeometry& geometry, const ObjFaceRecord& record, uint64_t first, uint64_t g,
                        uint64_t object, uint64_t material) {
    Triangle triangle;
    triangle.object = object;
    triangle.material = material;
    triangle.sourceFace = g;
    UvTriple uv{};
    bool all_uv = record.hasUV;
    for (size_t k = 0; k < 3; ++k) {
        const uint64_t corner = first + k;
        const uint64_t p = geometry.positionIndices[corner];
        triangle.positions[k] = {geometry.positions[3 * p], geometry.positions[3 * p + 1], geometry.positions[3 * p + 2]};
        const uint64_t n = geometry.normalIndices[corner];
        if (record.hasNormal[k] && n != kNoObjIndex && 3 * n + 3 <= geometry.normals.size()) {
            triangle.normals[k] = {geometry.normals[3 * n], geometry.normals[3 * n + 1], geometry.normals[3 * n + 2]};
        }
        const uint64_t t = geometry.texcoordIndices[corner];
        if (t != kNoObjIndex && 2 * t + 2 <= geometry.texcoords.size()) {
            uv[k] = {geometry.texcoords[2 * t], geometry.texcoords[2 * t + 1]};
        } else {
            all_uv = false;
        }
    }
    if (all_uv) triangle.uvs.set(0, uv);
    return triangle;
}

// Where each reader face starts in the corner lists, in face order; fails with the message of the first
// face (in file order) that cannot be mapped.
Result<std::vector<uint64_t>> map_faces(const ObjGeometry& geometry, const ObjScan& scan,
                                        const std::vector<uint64_t>& object_ids) {
    std::vector<uint64_t> first_corners;
    first_corners.reserve(scan.faces.size());
    for (const ObjMesh& mesh : geometry.meshes) {
        for (uint64_t j = 0; j < mesh.faceCount; ++j) {
            const uint64_t g = first_corners.size();
            if (g >= scan.faces.size()) return fail("OBJ 源面映射不一致");
            if (!mesh.faceVertexCounts.empty() && mesh.faceVertexCounts[j] != 3) {
                return fail("对象 " + std::to_string(object_ids[scan.faces[g].object]) + " 面 " + std::to_string(j) +
                            " 不是三角形，请在建模软件中三角化后导出");
            }
            const uint64_t first = mesh.firstCorner + 3 * j;
            for (uint64_t k = 0; k < 3; ++k) {
                if (3 * uint64_t{geometry.positionIndices[first + k]} + 3 > geometry.positions.size()) {
                    return fail("OBJ 索引越界");
                }
            }
            first_corners.push_back(first);
        }
    }
    // Fewer reader faces than face lines would pair faces with the wrong lines: refused like a surplus.
    if (first_corners.size() != scan.faces.size()) return fail("OBJ 源面映射不一致");
    return first_corners;
}

}  // namespace

Status import_obj(const std::string& path, uint64_t model_bytes, const platform::AvailableMemorySource& memory,
                  Model& model, std::vector<Triangle>& raw) {
    // The pre-scan and the reader each read the file on their own; they run side by side, and the pre-scan's
    // outcome is looked at first, as if it had run first.
    // A failed pre-scan makes the reader stop early.
    Result<ObjScan> scanned = fail("");
    std::atomic<bool> scan_failed = false;
    tbb::task_group scanning;
    scanning.run([&] {
        scanned = scan_obj_file(path, model_bytes);
        if (!scanned) scan_failed.store(true);
    });
    ObjInputBounds bounds;
    bounds.modelBytes = model_bytes;
    // The material files are input too: they count towards the same memory check as the model file.
    bounds.materialFiles = [&](uint64_t material_bytes) {
        const uint64_t total = material_bytes > UINT64_MAX - model_bytes ? UINT64_MAX : model_bytes + material_bytes;
        return check_model_memory(total, memory);
    };
    ObjReadResult read = read_obj(path, kObjBlockSize, &scan_failed, bounds);
    scanning.wait();
    if (!scanned) return scanned.failure();
    const ObjScan& scan = *scanned;
    const std::vector<uint64_t> object_ids = collect_objects(scan, model);
    warn_missing_material_files(path, scan, model);

    if (!read.geometry) return fail("OBJ: " + read.geometry.error());
    if (read.inputFailure) return fail(*read.inputFailure);
    if (read.materialError && model.warnings.empty()) {
        model.warnings.push_back("OBJ 材质文件不可读（" + std::string(obj_error_text(*read.materialError)) +
                                 "），已从 usemtl 恢复材质槽。");
    }
    uint64_t default_material = 0;
    const std::vector<uint64_t> usemtl_ids = collect_materials(scan, std::move(read.materialNames), model, default_material);

    const ObjGeometry& geometry = *read.geometry;
    Result<std::vector<uint64_t>> first_corners = map_faces(geometry, scan, object_ids);
    if (!first_corners) return first_corners.failure();
    // Every face is mapped and in range: the triangles are built side by side, each into its own slot.
    raw.reserve(first_corners->size());
    advise_huge_pages(raw.data(), raw.capacity() * sizeof(Triangle));
    raw.resize(first_corners->size());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, raw.size(), 4096), [&](const tbb::blocked_range<size_t>& range) {
        for (size_t g = range.begin(); g != range.end(); ++g) {
            const ObjFaceRecord& record = scan.faces[g];
            const uint64_t material = record.material == kNoObjMaterial ? default_material : usemtl_ids[record.material];
            raw[g] = build_triangle(geometry, record, (*first_corners)[g], g, object_ids[record.object], material);
        }
    });
    return {};
}

}  // namespace veko
