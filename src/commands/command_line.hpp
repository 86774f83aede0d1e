#pragma once
// The worker's arguments as the modes read them: argument 0 is the program, 1 the mode.

#include <string>
#include <vector>

namespace veko {

using CommandLine = std::vector<std::string>;

}  // namespace veko
