#pragma once
// model.json, writing side: the Model record streamed field by field into a JSON writer, keys in
// declaration order, integer map keys in ascending numeric order, 32-bit floats in their own shortest form.

#include "model/model.hpp"
#include "support/json_stream.hpp"
#include "support/result.hpp"

namespace veko {

// Writes the whole model.json text; returns the sink's first failure, if any (writing stops at it).
Status serialize_model(const Model& model, json::StreamWriter& writer);

// One element of `triangles` and of `objects` / `materials`.
void serialize_triangle(const Triangle& triangle, json::StreamWriter& writer);
void serialize_named(const Named& named, json::StreamWriter& writer);

}  // namespace veko
