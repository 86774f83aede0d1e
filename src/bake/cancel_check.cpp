/*
 * Reports a cancel whenever any file exists at the cancel path; a path containing a NUL byte never
 * does.
 */
#include "bake/cancel_check.hpp"

#include <sys/stat.h>

#include "support/path_text.hpp"

namespace veko {

bool cancel_requested(const std::string& cancel_path) {
    if (has_nul_byte(cancel_path)) return false;
    struct stat info;
    return ::stat(cancel_path.c_str(), &info) == 0;
}

}  // namespace veko
