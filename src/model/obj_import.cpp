// OBJ import: the pre-scan's objects and material names joined with the reader's geometry, face by face.
#include <filesystem>
#include <unordered_map>

#include "model/model_loading.hpp"
#include "model/obj_reader.hpp"
#include "model/obj_scan.hpp"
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

}  // namespace

Status import_obj(const std::string& path, Model& model, std::vector<Triangle>& raw) {
    Result<ObjScan> scanned = scan_obj_file(path);
    if (!scanned) return scanned.failure();
    const ObjScan& scan = *scanned;
    const std::vector<uint64_t> object_ids = collect_objects(scan, model);
    warn_missing_material_files(path, scan, model);

    ObjReadResult read = read_obj(path);
    if (!read.geometry) return fail("OBJ: " + read.geometry.error());
    if (read.materialError && model.warnings.empty()) {
        model.warnings.push_back("OBJ 材质文件不可读（" + std::string(obj_error_text(*read.materialError)) +
                                 "），已从 usemtl 恢复材质槽。");
    }
    uint64_t default_material = 0;
    const std::vector<uint64_t> usemtl_ids = collect_materials(scan, std::move(read.materialNames), model, default_material);

    const ObjGeometry& geometry = *read.geometry;
    raw.reserve(scan.faces.size());
    uint64_t g = 0;
    for (const ObjMesh& mesh : geometry.meshes) {
        const size_t face_count = mesh.faceVertexCounts.empty() ? mesh.positionIndices.size() / 3 : mesh.faceVertexCounts.size();
        for (size_t j = 0; j < face_count; ++j) {
            if (g >= scan.faces.size()) return fail("OBJ 源面映射不一致");
            const ObjFaceRecord& record = scan.faces[g];
            Triangle triangle;
            triangle.object = object_ids[record.object];
            if (!mesh.faceVertexCounts.empty() && mesh.faceVertexCounts[j] != 3) {
                return fail("对象 " + std::to_string(triangle.object) + " 面 " + std::to_string(j) +
                            " 不是三角形，请在建模软件中三角化后导出");
            }
            triangle.material = record.material == kNoObjMaterial ? default_material : usemtl_ids[record.material];
            UvTriple uv{};
            bool all_uv = record.hasUV;
            for (size_t k = 0; k < 3; ++k) {
                const size_t corner = 3 * j + k;
                const uint64_t p = mesh.positionIndices[corner];
                if (3 * p + 3 > geometry.positions.size()) return fail("OBJ 索引越界");
                triangle.positions[k] = {geometry.positions[3 * p], geometry.positions[3 * p + 1],
                                         geometry.positions[3 * p + 2]};
                const uint64_t n = corner < mesh.normalIndices.size() ? mesh.normalIndices[corner] : kNoObjIndex;
                if (record.hasNormal[k] && n != kNoObjIndex && 3 * n + 3 <= geometry.normals.size()) {
                    triangle.normals[k] = {geometry.normals[3 * n], geometry.normals[3 * n + 1], geometry.normals[3 * n + 2]};
                }
                const uint64_t t = corner < mesh.texcoordIndices.size() ? mesh.texcoordIndices[corner] : kNoObjIndex;
                if (t != kNoObjIndex && 2 * t + 2 <= geometry.texcoords.size()) {
                    uv[k] = {geometry.texcoords[2 * t], geometry.texcoords[2 * t + 1]};
                } else {
                    all_uv = false;
                }
            }
            if (all_uv) triangle.uvs.set(0, uv);
            triangle.sourceFace = g;
            raw.push_back(std::move(triangle));
            ++g;
        }
    }
    return {};
}

}  // namespace veko
