#include "bake/cancel_check.hpp"

#include <sys/stat.h>

namespace veko {

bool cancel_requested(const std::string& cancel_path) {
    struct stat info;
    return ::stat(cancel_path.c_str(), &info) == 0;
}

}  // namespace veko
