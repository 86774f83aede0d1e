#pragma once
// The OBJ text of a generated shape, for the corpus of the unwrap measurements.
#include <charconv>
#include <string>

#include "shapes/indexed_shape.hpp"

namespace veko::bench {

// The OBJ text of a shape, one object, no material; with `with_uvs` the faces name their UVs.
inline std::string shape_obj_text(const shapes::IndexedShape& shape, const std::string& name, bool with_uvs) {
    std::string out = "# " + name + "\no " + name + "\n";
    auto number = [&](float value) {
        char text[32];
        auto [end, ec] = std::to_chars(text, text + sizeof text, value);
        (void)ec;
        out += ' ';
        out.append(text, end);
    };
    for (const Vec3& p : shape.positions) {
        out += 'v';
        for (float value : p) number(value);
        out += '\n';
    }
    if (with_uvs) {
        for (const Vec2& t : shape.uvs) {
            out += "vt";
            for (float value : t) number(value);
            out += '\n';
        }
    }
    for (size_t f = 0; f < shape.faces.size(); ++f) {
        out += 'f';
        for (int k = 0; k < 3; ++k) {
            out += ' ';
            out += std::to_string(shape.faces[f][k] + 1);
            if (with_uvs) {
                out += '/';
                out += std::to_string(shape.uvFaces[f][k] + 1);
            }
        }
        out += '\n';
    }
    return out;
}

}  // namespace veko::bench
