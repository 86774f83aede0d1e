/*
 * Text helpers for paths: joining with one separator, taking the last component, quoting for
 * messages with backslash escapes, and finding a NUL byte.
 */
#include "support/path_text.hpp"

#include <string_view>

#include "support/utf8.hpp"

namespace veko {

std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// Each pass strips trailing separators, then drops a "." component by its one character and
// retries. Example: "a/b/./" gives "a/b/.", then "a/b/", then "b"; "/" and "." both give empty
// text.
std::string last_path_component(const std::string& path) {
    std::string_view rest = path;
    for (;;) {
        while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
        const size_t slash = rest.rfind('/');
        const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        if (last == ".") {
            rest.remove_suffix(1);
            if (rest.empty()) return {};
            continue;
        }
        if (last == "..") return {};
        return utf8_lossy(last);
    }
}

std::string quoted_path(std::string_view path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

bool has_nul_byte(std::string_view path) { return path.find('\0') != std::string_view::npos; }

}  // namespace veko
