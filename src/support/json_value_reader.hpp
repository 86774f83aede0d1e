#pragma once
// Generic JSON values read with the reader's messages: for documents read as a whole (job files of the
// inspect command, glTF documents).

#include "support/byte_source.hpp"
#include "support/json_reader.hpp"
#include "support/json_value.hpp"
#include "support/result.hpp"

namespace veko::json {

// One value: objects become `Object` (a key written twice keeps its last value), integers `uint64_t` or
// (negative) `int64_t`, other numbers `double`. Arrays and objects may nest up to kMaxDepth levels; one
// more level fails with "recursion limit exceeded" at its opening bracket.
Result<Value> read_value(Reader& reader);

// The whole input as one value followed by nothing but blanks.
Result<Value> read_document(ByteSource source);

}  // namespace veko::json
