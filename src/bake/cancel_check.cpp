#include "bake/cancel_check.hpp"

#include <sys/stat.h>

namespace veko {

bool cancel_requested(const std::string& cancel_path) {
    // A name holding a NUL byte cannot name a file; handed to stat it would name its prefix instead.
    if (cancel_path.find('\0') != std::string::npos) return false;
    struct stat info;
    return ::stat(cancel_path.c_str(), &info) == 0;
}

}  // namespace veko
