#include "model/model_json_write.hpp"

#include <charconv>
#include <string_view>

namespace veko {
namespace {

// An integer map key: its decimal digits as the member's key.
void integer_key(json::StreamWriter& writer, uint64_t key) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, key);
    (void)ec;
    writer.key(std::string_view(digits, static_cast<size_t>(end - digits)));
}

void write_points(json::StreamWriter& writer, const std::array<Vec3, 3>& points) {
    writer.begin_array();
    for (const Vec3& point : points) writer.f32_array(point);
    writer.end_array();
}

void write_uv_sets(json::StreamWriter& writer, const UvSets& uvs) {
    writer.begin_object();
    for (const auto& [set, corners] : uvs) {  // kept in ascending set order
        integer_key(writer, set);
        writer.begin_array();
        for (const Vec2& corner : corners) writer.f32_array(corner);
        writer.end_array();
    }
    writer.end_object();
}

void write_strings(json::StreamWriter& writer, const std::vector<std::string>& texts) {
    writer.begin_array();
    for (const auto& text : texts) writer.string(text);
    writer.end_array();
}

void write_named_list(json::StreamWriter& writer, const std::vector<Named>& list) {
    writer.begin_array();
    for (const Named& named : list) serialize_named(named, writer);
    writer.end_array();
}

}  // namespace

void serialize_named(const Named& named, json::StreamWriter& writer) {
    writer.begin_object();
    writer.key("id");
    writer.u64(named.id);
    writer.key("name");
    writer.string(named.name);
    writer.end_object();
}

void serialize_triangle(const Triangle& triangle, json::StreamWriter& writer) {
    writer.begin_object();
    writer.key("positions");
    write_points(writer, triangle.positions);
    writer.key("normals");
    write_points(writer, triangle.normals);
    writer.key("uvs");
    write_uv_sets(writer, triangle.uvs);
    writer.key("object");
    writer.u64(triangle.object);
    writer.key("material");
    writer.u64(triangle.material);
    writer.key("sourceFace");
    writer.u64(triangle.sourceFace);
    writer.end_object();
}

Status serialize_model(const Model& model, json::StreamWriter& writer) {
    writer.begin_object();
    writer.key("name");
    writer.string(model.name);
    writer.key("objects");
    write_named_list(writer, model.objects);
    writer.key("materials");
    write_named_list(writer, model.materials);
    writer.key("triangles");
    writer.begin_array();
    for (const Triangle& triangle : model.triangles) {
        serialize_triangle(triangle, writer);
        if (!writer.status().ok()) return writer.status();
    }
    writer.end_array();
    writer.key("bounds");
    writer.begin_array();
    writer.f32_array(model.bounds.min);
    writer.f32_array(model.bounds.max);
    writer.end_array();
    writer.key("units");
    writer.string(model.units);
    writer.key("degenerateFaces");
    writer.u64(model.degenerateFaces);
    writer.key("degenerateExamples");
    write_strings(writer, model.degenerateExamples);
    writer.key("warnings");
    write_strings(writer, model.warnings);
    writer.key("sourceFormat");
    writer.string(model.sourceFormat);
    writer.key("generatedChannels");
    writer.begin_object();
    for (const auto& [material, set] : model.generatedChannels) {  // std::map: ascending material id
        integer_key(writer, material);
        writer.u64(set);
    }
    writer.end_object();
    writer.end_object();
    return writer.status();
}

}  // namespace veko
