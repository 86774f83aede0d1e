// The glTF and GLB branch of model loading: open the document, hold its buffers against the available
// memory, load them, then walk one scene into raw triangles.
#include <filesystem>
#include <unordered_set>

#include "model/gltf_accessors.hpp"
#include "model/gltf_buffers.hpp"
#include "model/gltf_document.hpp"
#include "model/gltf_import.hpp"
#include "model/gltf_scene.hpp"
#include "model/model_loading.hpp"

namespace veko {
namespace {

// The scene to import: `scene` when set, else the first one.
std::optional<uint64_t> chosen_scene(const GltfDocument& document) {
    // A "scene" member is used as given; validation has already required it to index an existing
    // scene.
    if (const std::optional<uint64_t> scene = gltf_unsigned(document.root.find("scene"))) return scene;
    const json::Array* scenes = gltf_array(document.root, "scenes");
    // With no scene member and no scenes there is nothing to import.
    if (scenes == nullptr || scenes->empty()) return std::nullopt;
    return 0;
}

}  // namespace

Status import_gltf_scene(const std::string& path, uint64_t model_bytes, const platform::AvailableMemorySource& memory,
                         Model& model, std::vector<Triangle>& raw) {
    Result<GltfDocument> document = open_gltf_document(path, model_bytes);
    if (!document) return fail("glTF: " + document.error());

    const std::optional<uint64_t> declared = gltf_declared_buffer_bytes(*document);
    const std::optional<uint64_t> zero_filled = gltf_zero_filled_bytes(*document);
    // The declared buffers and the zero-filled sparse accessors are summed with an overflow test.
    // The sum is held against available memory before any buffer is loaded.
    if (!declared || !zero_filled || *declared > UINT64_MAX - *zero_filled) return fail("glTF 缓冲区大小溢出");
    if (Status status = check_model_memory(*declared + *zero_filled, memory); !status) return status;

    // A bare file name has an empty parent, which the buffer loader takes as the current
    // directory.
    const std::string base_dir = std::filesystem::path(path).parent_path().native();
    Result<std::vector<std::string>> buffers = load_gltf_buffers(*document, base_dir);
    if (!buffers) return fail("glTF 缓冲区: " + buffers.error());

    model.units = "米（glTF）";
    model.materials = collect_gltf_materials(*document);
    // The default material goes after the glTF materials, so their indices stay their ids; with
    // three glTF materials it gets id 3.
    const uint64_t default_material = model.materials.size();
    model.materials.push_back(Named{default_material, "默认材质"});

    const std::optional<uint64_t> scene = chosen_scene(*document);
    if (!scene) return fail("glTF 没有场景");
    const json::Value& scene_value = (*gltf_array(document->root, "scenes"))[static_cast<size_t>(*scene)];

    const GltfBufferData data{*document, *buffers};
    // The set is shared by every root, so a node reached a second time anywhere in the scene fails
    // the walk.
    std::unordered_set<uint64_t> visited;
    if (const json::Array* roots = gltf_array(scene_value, "nodes")) {
        for (const json::Value& root : *roots) {
            // Validation has required each entry of a scene's nodes to be an unsigned index into
            // nodes, so the dereference has a value.
            Status status = walk_gltf_node(*gltf_unsigned(&root), identity_matrix(), default_material, 0, visited,
                                           GltfWalkOutput{model, raw}, data);
            if (!status) return status;
        }
    }
    return {};
}

}  // namespace veko
