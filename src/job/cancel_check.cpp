#include "job/cancel_check.hpp"

#include <sys/stat.h>

#include "support/path_text.hpp"

namespace veko {

bool cancel_requested(const std::string& cancel_path) {
    // A name holding a NUL byte cannot name a file; handed to stat it would name its prefix instead.
    if (has_nul_byte(cancel_path)) return false;
    struct stat info;
    return ::stat(cancel_path.c_str(), &info) == 0;
}

CancelTest cancel_file_test(std::string cancel_path) {
    return [path = std::move(cancel_path)] { return cancel_requested(path); };
}

}  // namespace veko
