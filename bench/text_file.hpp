#pragma once
// Writing a whole text file from the benchmark tools.

#include <cstdio>
#include <filesystem>
#include <string>

namespace veko::bench {

// Writes `text` as the whole of the file at `path`: whether every byte was written and the file closed.
inline bool write_text(const std::filesystem::path& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace veko::bench
