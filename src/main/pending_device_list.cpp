// Stands in for the device list until it is built.
#include "main/internal_failure.hpp"
#include "main/modes.hpp"

namespace veko {

int print_device_list() { internal_failure("the device list is not available in this build"); }

}  // namespace veko
