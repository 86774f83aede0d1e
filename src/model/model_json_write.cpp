#include "model/model_json_write.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "model/ordered_text.hpp"

namespace veko {
namespace {

// Pieces of about 1.5 MB of text: enough to keep every core busy, few enough in flight to stay small.
constexpr size_t kTrianglesPerPiece = 4096;
constexpr size_t kTextPerTriangle = 400;  // a little more than a triangle with one UV set takes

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

// Triangles laid out as text on all cores, a piece of the list at a time, and handed to the writer in list
// order: the same bytes as one writer going through them. False when the sink failed (writing stops soon
// after: pieces already under way are dropped).
bool write_triangles(const std::vector<Triangle>& triangles, json::StreamWriter& writer) {
    if (triangles.size() < 2 * kTrianglesPerPiece) {
        for (const Triangle& triangle : triangles) {
            serialize_triangle(triangle, writer);
            if (!writer.status().ok()) return false;
        }
        return true;
    }
    const size_t pieces = (triangles.size() + kTrianglesPerPiece - 1) / kTrianglesPerPiece;
    auto lay_out = [&](size_t piece) {
        StringSink text;
        text.text.reserve(kTrianglesPerPiece * kTextPerTriangle);
        json::StreamWriter piece_writer(text);
        const size_t end = std::min(triangles.size(), (piece + 1) * kTrianglesPerPiece);
        for (size_t t = piece * kTrianglesPerPiece; t < end; ++t) serialize_triangle(triangles[t], piece_writer);
        (void)piece_writer.finish();  // a string sink does not fail
        return std::move(text.text);
    };
    return write_pieces_in_order(pieces, lay_out, [&](const std::string& text) {
        writer.elements(text);
        return writer.status().ok();
    });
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
    if (!write_triangles(model.triangles, writer)) return writer.status();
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
