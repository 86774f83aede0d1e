// The document checks made before anything is read: every index the importer follows must point at an
// existing entry, and the fields it relies on must have the right kind of value.
#include <string>
#include <string_view>
#include <vector>

#include "model/gltf_document.hpp"
#include "model/gltf_validation.hpp"

namespace veko {
namespace {

// The problem kinds are: an index past its list's end, a value of the wrong kind or outside its
// range, a required member absent, and a required extension that is not accepted.
constexpr const char* kOutOfBounds = "Index out of bounds";
constexpr const char* kInvalid = "Invalid value";
constexpr const char* kMissing = "Missing data";
constexpr const char* kUnsupportedExtension = "Unsupported extension";

// Extensions a file may require without changing anything the importer reads: materials, lights, texture
// transforms and formats, metadata. Any other required extension may change how geometry is stored
// (compression, quantization, instancing) and is refused rather than read as plain data.
bool extension_leaves_geometry_alone(std::string_view name) {
    // Any KHR_materials_ extension passes by prefix; every other name must match an entry below
    // exactly.
    if (name.starts_with("KHR_materials_")) return true;
    constexpr std::string_view kNames[] = {"KHR_lights_punctual", "EXT_lights_image_based", "KHR_texture_transform",
                                           "KHR_texture_basisu", "EXT_texture_webp", "EXT_texture_avif",
                                           "MSFT_texture_dds", "KHR_xmp", "KHR_xmp_json_ld"};
    for (std::string_view known : kNames) {
        if (name == known) return true;
    }
    return false;
}

// Gathers every problem into one text instead of stopping at the first, so a single failure
// message lists them all. root_ is the document root that list sizes are read from.
class Checker {
public:
    explicit Checker(const json::Value& root) : root_(root) {}

    // Each problem appends " path: what;", so a missing asset gives " asset: Missing data;" and
    // validate_gltf's message reads "invalid glTF: asset: Missing data;".
    void problem(const std::string& path, const char* what) { text_ += " " + path + ": " + what + ";"; }
    bool clean() const { return text_.empty(); }
    const std::string& text() const { return text_; }

    size_t count(std::string_view list) const {
        const json::Array* entries = gltf_array(root_, list);
        // An absent list counts as 0 entries, so any index into it is out of bounds.
        return entries == nullptr ? 0 : entries->size();
    }

    // An optional index into a top-level list.
    void index(const json::Value& owner, std::string_view key, const std::string& path, std::string_view list) {
        const json::Value* value = owner.find(key);
        if (value == nullptr) return;
        reference(*value, path, list);
    }
    void reference(const json::Value& value, const std::string& path, std::string_view list) {
        const std::optional<uint64_t> at = gltf_unsigned(&value);
        // A value that is not an unsigned integer is reported as invalid without a bounds test.
        // With 3 nodes, index 3 is out of bounds.
        if (!at) return problem(path, kInvalid);
        if (*at >= count(list)) problem(path, kOutOfBounds);
    }
    void required_unsigned(const json::Value& owner, std::string_view key, const std::string& path) {
        const json::Value* value = owner.find(key);
        // Absence and a wrong kind are told apart as Missing data and Invalid value.
        if (value == nullptr) return problem(path, kMissing);
        if (!gltf_unsigned(value)) problem(path, kInvalid);
    }
    void optional_unsigned(const json::Value& owner, std::string_view key, const std::string& path) {
        const json::Value* value = owner.find(key);
        if (value != nullptr && !gltf_unsigned(value)) problem(path, kInvalid);
    }
    void optional_string(const json::Value& owner, std::string_view key, const std::string& path) {
        const json::Value* value = owner.find(key);
        if (value != nullptr && !value->is_string()) problem(path, kInvalid);
    }
    void numbers(const json::Value& owner, std::string_view key, size_t size, const std::string& path) {
        const json::Value* value = owner.find(key);
        if (value == nullptr) return;
        // The array must have exactly `size` entries, all numbers; at most one problem is reported
        // per key.
        if (!value->is_array() || value->as_array().size() != size) return problem(path, kInvalid);
        for (const json::Value& entry : value->as_array()) {
            if (!entry.is_number()) return problem(path, kInvalid);
        }
    }
    // The entries of an optional top-level or nested list, each required to be an object.
    template <class Each>
    void each(const json::Value& owner, std::string_view key, const std::string& path, Each&& body) {
        const json::Value* value = owner.find(key);
        if (value == nullptr) return;
        if (!value->is_array()) return problem(path, kInvalid);
        const json::Array& entries = value->as_array();
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string at = path + "[" + std::to_string(i) + "]";
            // A non-object entry is reported under its own path, such as "nodes[2]", and skipped,
            // so `body` only ever sees objects.
            if (!entries[i].is_object()) {
                problem(at, kInvalid);
                continue;
            }
            body(entries[i], at);
        }
    }
    void references(const json::Value& owner, std::string_view key, const std::string& path, std::string_view list) {
        const json::Value* value = owner.find(key);
        if (value == nullptr) return;
        if (!value->is_array()) return problem(path, kInvalid);
        const json::Array& entries = value->as_array();
        // Each entry is checked as a reference under its own path, such as "nodes[0].children[1]".
        for (size_t i = 0; i < entries.size(); ++i) reference(entries[i], path + "[" + std::to_string(i) + "]", list);
    }

private:
    const json::Value& root_;
    std::string text_;
};

bool is_component_type(uint64_t type) {
    // The six componentType codes that an accessor may carry.
    return type == 5120 || type == 5121 || type == 5122 || type == 5123 || type == 5125 || type == 5126;
}

// The indices or values of a sparse accessor: an object with a required buffer view; nullptr when unusable.
const json::Value* sparse_part(Checker& check, const json::Value& sparse, std::string_view key, const std::string& path) {
    const json::Value* part = sparse.find(key);
    // A missing part is reported as Missing data and a non-object as Invalid value; either way the
    // caller gets nullptr and skips its further checks.
    if (part == nullptr || !part->is_object()) {
        check.problem(path, part == nullptr ? kMissing : kInvalid);
        return nullptr;
    }
    // Here bufferView is required, so its absence is reported before index(), which would let an
    // absent key pass.
    if (part->find("bufferView") == nullptr) check.problem(path + ".bufferView", kMissing);
    check.index(*part, "bufferView", path + ".bufferView", "bufferViews");
    check.optional_unsigned(*part, "byteOffset", path + ".byteOffset");
    return part;
}

void check_accessor(Checker& check, const json::Value& accessor, const std::string& path) {
    // An accessor's own bufferView is optional, since an accessor without one reads as zeros under
    // its sparse entries.
    check.index(accessor, "bufferView", path + ".bufferView", "bufferViews");
    check.optional_unsigned(accessor, "byteOffset", path + ".byteOffset");
    check.required_unsigned(accessor, "count", path + ".count");
    const std::optional<uint64_t> component = gltf_unsigned(accessor.find("componentType"));
    // Absence is told apart from a value that is not one of the accepted codes.
    if (accessor.find("componentType") == nullptr) {
        check.problem(path + ".componentType", kMissing);
    } else if (!component || !is_component_type(*component)) {
        check.problem(path + ".componentType", kInvalid);
    }
    const std::string* type = gltf_string(accessor.find("type"));
    if (accessor.find("type") == nullptr) {
        check.problem(path + ".type", kMissing);
    } else if (type == nullptr || gltf_type_components(*type) == 0) {
        check.problem(path + ".type", kInvalid);
    }
    const json::Value* normalized = accessor.find("normalized");
    if (normalized != nullptr && !normalized->is_bool()) check.problem(path + ".normalized", kInvalid);
    const json::Value* sparse = accessor.find("sparse");
    if (sparse == nullptr) return;
    // A present sparse member must be an object; if it is not, that one problem ends the
    // accessor's checks.
    if (!sparse->is_object()) return check.problem(path + ".sparse", kInvalid);
    check.required_unsigned(*sparse, "count", path + ".sparse.count");
    const json::Value* indices = sparse_part(check, *sparse, "indices", path + ".sparse.indices");
    if (indices != nullptr) {
        const std::optional<uint64_t> index_type = gltf_unsigned(indices->find("componentType"));
        // Sparse indices take only the unsigned byte, short and int codes.
        if (!index_type || (*index_type != 5121 && *index_type != 5123 && *index_type != 5125)) {
            check.problem(path + ".sparse.indices.componentType", kInvalid);
        }
    }
    // values is checked even when indices is unusable, so the problems of both parts are reported.
    sparse_part(check, *sparse, "values", path + ".sparse.values");
}

void check_primitive(Checker& check, const json::Value& primitive, const std::string& path) {
    const json::Value* attributes = primitive.find("attributes");
    if (attributes == nullptr) {
        check.problem(path + ".attributes", kMissing);
    } else if (!attributes->is_object()) {
        check.problem(path + ".attributes", kInvalid);
    } else {
        for (const auto& [name, value] : attributes->as_object()) {
            // Every attribute value, whatever its name, must index an accessor.
            check.reference(value, path + ".attributes[\"" + name + "\"]", "accessors");
        }
    }
    check.index(primitive, "indices", path + ".indices", "accessors");
    check.index(primitive, "material", path + ".material", "materials");
    const json::Value* mode = primitive.find("mode");
    if (mode != nullptr) {
        const std::optional<uint64_t> value = gltf_unsigned(mode);
        // glTF modes run from 0 to 6. Modes other than triangles pass here and are refused later
        // at import.
        if (!value || *value > 6) check.problem(path + ".mode", kInvalid);
    }
    const json::Value* targets = primitive.find("targets");
    // Only the kind is checked here; the import refuses a non-empty targets list.
    if (targets != nullptr && !targets->is_array()) check.problem(path + ".targets", kInvalid);
}

void check_node(Checker& check, const json::Value& node, const std::string& path) {
    check.references(node, "children", path + ".children", "nodes");
    check.index(node, "mesh", path + ".mesh", "meshes");
    // A skin index is checked here even though the walk refuses any node with a skin.
    check.index(node, "skin", path + ".skin", "skins");
    check.index(node, "camera", path + ".camera", "cameras");
    check.optional_string(node, "name", path + ".name");
    check.numbers(node, "matrix", 16, path + ".matrix");
    check.numbers(node, "translation", 3, path + ".translation");
    check.numbers(node, "rotation", 4, path + ".rotation");
    check.numbers(node, "scale", 3, path + ".scale");
}

}  // namespace

Status validate_gltf(const json::Value& root) {
    // A root that is not an object fails at once with an empty path, since no member can be looked
    // up.
    if (!root.is_object()) return fail("invalid glTF: : Invalid value;");
    Checker check(root);
    const json::Value* asset = root.find("asset");
    if (asset == nullptr) {
        check.problem("asset", kMissing);
    } else if (!asset->is_object()) {
        check.problem("asset", kInvalid);
    } else if (asset->find("version") == nullptr) {
        check.problem("asset.version", kMissing);
    }
    if (const json::Value* required = root.find("extensionsRequired")) {
        if (!required->is_array()) {
            check.problem("extensionsRequired", kInvalid);
        } else {
            const json::Array& names = required->as_array();
            for (size_t i = 0; i < names.size(); ++i) {
                const std::string path = "extensionsRequired[" + std::to_string(i) + "]";
                if (!names[i].is_string()) {
                    check.problem(path, kInvalid);
                } else if (!extension_leaves_geometry_alone(names[i].as_string())) {
                    check.problem(path, kUnsupportedExtension);
                }
            }
        }
    }
    check.each(root, "buffers", "buffers", [&](const json::Value& buffer, const std::string& path) {
        check.required_unsigned(buffer, "byteLength", path + ".byteLength");
        check.optional_string(buffer, "uri", path + ".uri");
    });
    check.each(root, "bufferViews", "bufferViews", [&](const json::Value& view, const std::string& path) {
        // A view's buffer is required, so its absence is reported before index() checks the range.
        if (view.find("buffer") == nullptr) check.problem(path + ".buffer", kMissing);
        check.index(view, "buffer", path + ".buffer", "buffers");
        check.required_unsigned(view, "byteLength", path + ".byteLength");
        check.optional_unsigned(view, "byteOffset", path + ".byteOffset");
        const json::Value* stride = view.find("byteStride");
        if (stride != nullptr) {
            const std::optional<uint64_t> value = gltf_unsigned(stride);
            // byteStride, when present, must lie between 4 and 252.
            if (!value || *value < 4 || *value > 252) check.problem(path + ".byteStride", kInvalid);
        }
    });
    check.each(root, "accessors", "accessors", [&](const json::Value& accessor, const std::string& path) {
        check_accessor(check, accessor, path);
    });
    check.each(root, "materials", "materials", [&](const json::Value& material, const std::string& path) {
        check.optional_string(material, "name", path + ".name");
    });
    check.each(root, "meshes", "meshes", [&](const json::Value& mesh, const std::string& path) {
        check.optional_string(mesh, "name", path + ".name");
        // A mesh must have primitives; each primitive then goes through check_primitive.
        if (mesh.find("primitives") == nullptr) check.problem(path + ".primitives", kMissing);
        check.each(mesh, "primitives", path + ".primitives", [&](const json::Value& primitive, const std::string& at) {
            check_primitive(check, primitive, at);
        });
    });
    check.each(root, "nodes", "nodes", [&](const json::Value& node, const std::string& path) {
        check_node(check, node, path);
    });
    // Skins are only checked to be objects, so a node's skin index has a list to point into.
    check.each(root, "skins", "skins", [](const json::Value&, const std::string&) {});
    check.each(root, "scenes", "scenes", [&](const json::Value& scene, const std::string& path) {
        check.references(scene, "nodes", path + ".nodes", "nodes");
    });
    // Counts are read from the root directly, so the order of these checks only sets the order of
    // problems in the message.
    check.index(root, "scene", "scene", "scenes");
    if (check.clean()) return {};
    return fail("invalid glTF:" + check.text());
}

}  // namespace veko
