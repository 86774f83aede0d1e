#pragma once
// A small model shaped like a real import: two objects, two materials and the fallback, triangles with
// UV sets 0, 2 and 10 or none, a negative-zero normal, texts that need escaping.

#include <limits>

#include <string>

#include "model/model.hpp"
#include "model/model_json_write.hpp"
#include "support/byte_sink.hpp"
#include "support/json_stream.hpp"

namespace veko::testing {

inline Triangle make_triangle(float offset, uint64_t object, uint64_t material, uint64_t source_face) {
    Triangle t;
    t.positions = {Vec3{offset, 0.0f, 0.0f}, Vec3{offset + 1.0f, 0.0f, 0.0f}, Vec3{offset, 1.0f, 0.1f}};
    t.normals = {Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, 1.0f}};
    t.object = object;
    t.material = material;
    t.sourceFace = source_face;
    return t;
}

inline Model sample_model() {
    Model m;
    m.name = "crate \"A\"";
    m.objects = {{0, "body"}, {1, ""}};
    m.materials = {{0, "wood"}, {1, "metal\ttrim"}, {2, "默认材质"}};

    Triangle a = make_triangle(0.0f, 0, 0, 0);
    a.uvs.set(0, {Vec2{0.0f, 0.0f}, Vec2{1.0f, 0.0f}, Vec2{0.0f, 1.0f}});
    a.uvs.set(10, {Vec2{0.5f, 0.25f}, Vec2{0.75f, 0.25f}, Vec2{0.5f, 0.125f}});
    a.uvs.set(2, {Vec2{0.1f, 0.2f}, Vec2{0.3f, 0.4f}, Vec2{0.000001f, 1e-7f}});
    Triangle b = make_triangle(-2.5f, 1, 1, 3);
    b.normals[1] = Vec3{-0.0f, 0.6f, -0.8f};
    b.positions[2] = Vec3{-0.0f, 1e13f, 3.4028235e38f};
    Triangle c = make_triangle(7.0f, 1, 2, 4);  // no UV set
    c.uvs.set(2, {Vec2{0.9f, 0.9f}, Vec2{1.0f, 0.9f}, Vec2{0.9f, 1.0f}});
    Triangle d = make_triangle(8.0f, 0, 2, 5);
    m.triangles = {a, b, c, d};

    m.bounds.min = {-2.5f, 0.0f, 0.0f};
    m.bounds.max = {9.0f, 1e13f, 3.4028235e38f};
    m.units = "模型单位";
    m.degenerateFaces = 2;
    m.degenerateExamples = {"face 7", "face 9"};
    m.warnings = {"line\nbreak"};
    m.sourceFormat = "obj";
    m.generatedChannels = {{10, 1}, {2, 3}};
    return m;
}

// The model.json text of a model (empty when writing fails).
inline std::string model_text(const Model& model) {
    StringSink sink;
    json::StreamWriter writer(sink);
    if (!serialize_model(model, writer).ok() || !writer.finish().ok()) return {};
    return sink.text;
}

}  // namespace veko::testing
