#pragma once
// Joining a folder and a file name as this platform does: a separator is inserted unless the folder is
// empty or already ends with one.

#include <string>
#include <string_view>

namespace veko {

inline std::string join_path(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined.append(name);
    return joined;
}

}  // namespace veko
