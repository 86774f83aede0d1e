#pragma once
// Paths as text: joining a folder and a name, a path's last component, and a path quoted for a message.

#include <string>
#include <string_view>

namespace veko {

// `dir` joined with `name`: a separator added unless `dir` is empty or already ends in one.
std::string join_path(const std::string& dir, const std::string& name);

// The last component of a path as text (invalid UTF-8 replaced); trailing separators and "." components are
// ignored, and a path ending in ".." or made only of separators has none (empty text).
std::string last_path_component(const std::string& path);

// The path in double quotes, each backslash and double quote escaped with a backslash.
std::string quoted_path(std::string_view path);

// True when the path holds a NUL byte: it names no file, since the system would see only the part before it.
bool has_nul_byte(std::string_view path);

}  // namespace veko
