// Stands in for the bake command until it is built.
#include "main/internal_failure.hpp"
#include "main/modes.hpp"

namespace veko {

void run_bake_command(const CommandLine&, const std::string&) { internal_failure("the bake command is not available in this build"); }

}  // namespace veko
