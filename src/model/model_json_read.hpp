#pragma once
// model.json, reading side: the Model record read field by field from the streaming JSON reader, straight
// into the final lists (no intermediate tree). Each record accepts its object form (keys in any order,
// unknown keys skipped) and its array form (fields in declaration order).

#include <cstddef>
#include <functional>
#include <vector>

#include "model/model.hpp"
#include "support/file_descriptor.hpp"
#include "support/json_reader.hpp"
#include "support/result.hpp"

namespace veko {

// The whole file as one Model followed by nothing but blanks. Takes the file over and closes it on every
// path before returning. Failure: the reader's message (with its position), or the system's text of a
// failed read. A large file is read on all cores first (model_json_pieces.hpp); any fault there, or
// an unusual layout, sends it through the serial reader, so the messages are those of the serial reader.
Result<Model> read_model_json(FileDescriptor file);
// The same with the triangle list cut about every `piece_bytes` bytes; a file under two pieces long is read
// serially.
Result<Model> read_model_json(FileDescriptor file, size_t piece_bytes);

// Record readers over an open reader. On failure `out` holds a partial record that callers drop.
// `input_size` (bytes of the whole input, 0 when unknown) lets the triangle list be allocated once, close
// to its final length.
Status deserialize_model(json::Reader& reader, Model& out, uint64_t input_size = 0);
Status deserialize_triangle(json::Reader& reader, Triangle& out);
Status deserialize_named(json::Reader& reader, Named& out);
// Lists: the elements are appended to `out`.
Status deserialize_triangle_list(json::Reader& reader, std::vector<Triangle>& out, uint64_t input_size = 0);
Status deserialize_named_list(json::Reader& reader, std::vector<Named>& out);
// The Model record with its triangle list's value read by `read_triangles` instead of the serial list reader.
using TriangleListRead = std::function<Status(json::Reader& reader, std::vector<Triangle>& out)>;
Status deserialize_model_with(json::Reader& reader, Model& out, const TriangleListRead& read_triangles);

}  // namespace veko
