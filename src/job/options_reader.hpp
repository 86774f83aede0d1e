#pragma once
// Reading a bake job file into `Options`: one JSON value, an object with the keys in any order or an array of
// the 32 values in field order, followed by nothing but blanks.

#include <cstddef>
#include <string>
#include <string_view>

#include "job/options.hpp"
#include "support/file_descriptor.hpp"
#include "support/json_reader.hpp"
#include "support/result.hpp"

namespace veko {

inline constexpr size_t kOptionsFieldCount = 32;

// Field number (0..31, declaration order) of a job-file key by exact comparison; 32 for any other key.
size_t match_options_key(std::string_view key);

// The expected-name of a job file whose value is neither an object nor an array.
std::string_view expect_options_struct();

// Reads the `Options` value at the reader's position (object or array form).
Status deserialize_options(json::Reader& reader, Options& out);

// Reads the whole open job file, which the function takes over and closes before it returns.
Result<Options> read_job_options(FileDescriptor file);

// Opens `path` (failure: the system's text) and reads it with read_job_options.
Result<Options> read_job_options_at(const std::string& path);

}  // namespace veko
