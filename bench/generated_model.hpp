#pragma once
// A procedural model for benchmarks: rolling terrain patches side by side, smooth normals, UV set 0 laid out
// without overlaps (the patches that share a material split its unit square into strips). The same shared
// vertices give the in-memory Model and the OBJ/MTL text, so an import of the OBJ finds the same geometry.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model/model.hpp"

namespace veko::bench {

struct GeneratedShape {
    uint64_t triangles = 1000000;
    uint32_t objects = 4;
    uint32_t materials = 3;  // named materials; the model's list ends with the importer's fallback entry
};

// One object: shared vertices and triangles indexing them.
struct GeneratedPatch {
    std::string name;
    uint64_t material = 0;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<std::array<uint32_t, 3>> faces;
};

inline std::string generated_material_name(uint32_t m) { return "material_" + std::to_string(m); }
inline const char* generated_fallback_material() { return "默认材质"; }

namespace detail {

constexpr float kPatchSize = 100.0f;

inline float terrain_height(float x, float z) {
    return 4.0f * std::sin(x * 0.11f) * std::cos(z * 0.07f) + 1.5f * std::sin((x + z) * 0.31f);
}

inline Vec3 terrain_normal(float x, float z) {
    const float ridge = 1.5f * 0.31f * std::cos((x + z) * 0.31f);
    const float dx = 4.0f * 0.11f * std::cos(x * 0.11f) * std::cos(z * 0.07f) + ridge;
    const float dz = -4.0f * 0.07f * std::sin(x * 0.11f) * std::sin(z * 0.07f) + ridge;
    const float length = std::sqrt(dx * dx + 1.0f + dz * dz);
    return {-dx / length, 1.0f / length, -dz / length};
}

}  // namespace detail

// The patches: `triangles` split evenly over the objects, each patch a grid of quads (two triangles each)
// filled row by row; the last patch takes the remainder.
inline std::vector<GeneratedPatch> generate_patches(const GeneratedShape& shape) {
    const uint32_t objects = std::max<uint32_t>(shape.objects, 1);
    const uint32_t materials = std::max<uint32_t>(shape.materials, 1);
    std::vector<GeneratedPatch> patches(objects);
    for (uint32_t i = 0; i < objects; ++i) {
        GeneratedPatch& patch = patches[i];
        patch.name = "patch_" + std::to_string(i);
        patch.material = i % materials;
        const uint64_t share = shape.triangles / objects + (i + 1 == objects ? shape.triangles % objects : 0);
        if (share == 0) continue;
        const uint64_t quads = (share + 1) / 2;
        const auto columns = static_cast<uint32_t>(std::ceil(std::sqrt(static_cast<double>(quads))));
        const auto rows = static_cast<uint32_t>((quads + columns - 1) / columns);

        // Strip of the material's unit square that this patch owns, with a gap between strips.
        const uint32_t sharing = (objects - patch.material + materials - 1) / materials;
        const uint32_t slot = i / materials;
        const float strip = 1.0f / static_cast<float>(sharing);
        const float v0 = strip * static_cast<float>(slot) + 0.01f * strip;
        const float v_extent = 0.98f * strip;

        const float x_origin = static_cast<float>(i) * (detail::kPatchSize + 10.0f);
        const float cell_x = detail::kPatchSize / static_cast<float>(columns);
        const float cell_z = detail::kPatchSize / static_cast<float>(rows);
        patch.positions.reserve(static_cast<size_t>(rows + 1) * (columns + 1));
        for (uint32_t r = 0; r <= rows; ++r) {
            for (uint32_t c = 0; c <= columns; ++c) {
                const float x = x_origin + cell_x * static_cast<float>(c);
                const float z = cell_z * static_cast<float>(r);
                patch.positions.push_back({x, detail::terrain_height(x, z), z});
                patch.normals.push_back(detail::terrain_normal(x, z));
                patch.uvs.push_back({0.01f + 0.98f * static_cast<float>(c) / static_cast<float>(columns),
                                     v0 + v_extent * static_cast<float>(r) / static_cast<float>(rows)});
            }
        }
        patch.faces.reserve(share);
        for (uint64_t q = 0; patch.faces.size() < share; ++q) {
            const auto r = static_cast<uint32_t>(q / columns);
            const auto c = static_cast<uint32_t>(q % columns);
            const uint32_t a = r * (columns + 1) + c;
            const uint32_t b = a + 1;
            const uint32_t d = a + columns + 1;
            const uint32_t e = d + 1;
            patch.faces.push_back({a, e, b});  // counter-clockwise seen from above (+y)
            if (patch.faces.size() < share) patch.faces.push_back({a, d, e});
        }
    }
    return patches;
}

// The Model an import of the generated OBJ would give: triangles in file order, sourceFace counting the
// face lines from 0, the fallback material last.
inline Model model_from_patches(const std::vector<GeneratedPatch>& patches, uint32_t materials,
                                const std::string& name) {
    Model model;
    model.name = name;
    model.units = "模型单位";
    model.sourceFormat = "obj";
    for (size_t i = 0; i < patches.size(); ++i) model.objects.push_back({i, patches[i].name});
    for (uint32_t m = 0; m < materials; ++m) model.materials.push_back({m, generated_material_name(m)});
    model.materials.push_back({materials, generated_fallback_material()});
    size_t total = 0;
    for (const auto& patch : patches) total += patch.faces.size();
    model.triangles.reserve(total);
    uint64_t face_number = 0;
    for (size_t i = 0; i < patches.size(); ++i) {
        const GeneratedPatch& patch = patches[i];
        for (const auto& face : patch.faces) {
            Triangle triangle;
            UvTriple corners{};
            for (int k = 0; k < 3; ++k) {
                triangle.positions[k] = patch.positions[face[k]];
                triangle.normals[k] = patch.normals[face[k]];
                corners[k] = patch.uvs[face[k]];
                for (int axis = 0; axis < 3; ++axis) {
                    model.bounds.min[axis] = std::min(model.bounds.min[axis], triangle.positions[k][axis]);
                    model.bounds.max[axis] = std::max(model.bounds.max[axis], triangle.positions[k][axis]);
                }
            }
            triangle.uvs.set(0, corners);
            triangle.object = i;
            triangle.material = patch.material;
            triangle.sourceFace = face_number++;
            model.triangles.push_back(std::move(triangle));
        }
    }
    return model;
}

inline Model generate_model(const GeneratedShape& shape, const std::string& name = "generated") {
    return model_from_patches(generate_patches(shape), std::max<uint32_t>(shape.materials, 1), name);
}

namespace detail {

// One OBJ data line: the keyword and the values in their shortest round-trip digits.
template <size_t N>
void append_line(std::string& out, const char* keyword, const std::array<float, N>& values) {
    out += keyword;
    for (float value : values) {
        char text[32];
        auto [end, ec] = std::to_chars(text, text + sizeof text, value);
        (void)ec;
        out += ' ';
        out.append(text, end);
    }
    out += '\n';
}

}  // namespace detail

// The OBJ text of the patches ("mtllib" naming `mtl_name`) and its MTL text.
inline std::string generated_obj_text(const std::vector<GeneratedPatch>& patches, const std::string& mtl_name) {
    std::string out = "# generated terrain patches\nmtllib " + mtl_name + "\n";
    uint64_t base = 1;  // OBJ indices count from 1 over the whole file
    for (const auto& patch : patches) {
        out += "o " + patch.name + "\n";
        for (const auto& p : patch.positions) detail::append_line(out, "v", p);
        for (const auto& t : patch.uvs) detail::append_line(out, "vt", t);
        for (const auto& n : patch.normals) detail::append_line(out, "vn", n);
        out += "usemtl " + generated_material_name(static_cast<uint32_t>(patch.material)) + "\n";
        for (const auto& face : patch.faces) {
            out += 'f';
            for (uint32_t corner : face) {
                const std::string index = std::to_string(base + corner);
                out += ' ';
                out += index;
                out += '/';
                out += index;
                out += '/';
                out += index;
            }
            out += '\n';
        }
        base += patch.positions.size();
    }
    return out;
}

inline std::string generated_mtl_text(uint32_t materials) {
    std::string out;
    for (uint32_t m = 0; m < materials; ++m) {
        out += "newmtl " + generated_material_name(m) + "\n";
        out += "Kd 0.8 " + std::to_string(0.2 + 0.6 * m / std::max<uint32_t>(materials, 1)) + " 0.3\n\n";
    }
    return out;
}

}  // namespace veko::bench
