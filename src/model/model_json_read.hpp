#pragma once
// model.json, reading side: the Model record read field by field from the streaming JSON reader, straight
// into the final lists (no intermediate tree). Each record accepts its object form (keys in any order,
// unknown keys skipped) and its array form (fields in declaration order).

#include <vector>

#include "model/model.hpp"
#include "support/file_descriptor.hpp"
#include "support/json_reader.hpp"
#include "support/result.hpp"

namespace veko {

// The whole file as one Model followed by nothing but blanks. Takes the file over and closes it on every
// path before returning. Failure: the reader's message (with its position), or the system's text of a
// failed read.
Result<Model> read_model_json(FileDescriptor file);

// Record readers over an open reader. On failure `out` holds a partial record that callers drop.
// `input_size` (bytes of the whole input, 0 when unknown) lets the triangle list be allocated once, close
// to its final length.
Status deserialize_model(json::Reader& reader, Model& out, uint64_t input_size = 0);
Status deserialize_triangle(json::Reader& reader, Triangle& out);
Status deserialize_named(json::Reader& reader, Named& out);
// Lists: the elements are appended to `out`.
Status deserialize_triangle_list(json::Reader& reader, std::vector<Triangle>& out, uint64_t input_size = 0);
Status deserialize_named_list(json::Reader& reader, std::vector<Named>& out);

}  // namespace veko
