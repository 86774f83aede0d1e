/*
 * Creates a folder with its missing parents. It tries mkdir first, and only when that reports
 * ENOENT does it recurse to the parent and try again.
 */
#include "platform/directories.hpp"

#include <cerrno>
#include <sys/stat.h>

#include "support/os_error.hpp"
#include "support/path_text.hpp"

namespace veko::platform {
namespace {

bool is_directory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Drops trailing slashes, cuts at the last slash and drops repeated slashes before it. Example:
// "a/b//c/" gives "a/b", "/x" gives "/", "/" gives "/", and "x" gives an empty string.
std::string parent_of(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && path[end - 1] == '/') --end;
    const size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
    if (slash == std::string::npos) return {};
    size_t parent_end = slash;
    while (parent_end > 0 && path[parent_end - 1] == '/') --parent_end;
    return path.substr(0, parent_end == 0 ? 1 : parent_end);
}

}  // namespace

Status create_directories(const std::string& path) {
    if (path.empty()) return {};
    if (has_nul_byte(path)) return fail(os_error_text(EINVAL));
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    const int error = errno;
    // An existing file that is not a folder fails with the EEXIST text.
    if (error == EEXIST && is_directory(path)) return {};
    if (error != ENOENT) return fail(os_error_text(error));
    const std::string parent = parent_of(path);
    // Stops the recursion at the root or at a relative name that has no parent left.
    if (parent.empty() || parent == path) return fail(os_error_text(error));
    if (Status made = create_directories(parent); !made) return made;
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    const int retry = errno;
    // Another process may create the folder between the two mkdir calls; that counts as success.
    if (retry == EEXIST && is_directory(path)) return {};
    return fail(os_error_text(retry));
}

}  // namespace veko::platform
