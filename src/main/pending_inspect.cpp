// Stands in for the inspect command until it is built.
#include "main/internal_failure.hpp"
#include "main/modes.hpp"

namespace veko {

void run_inspect_command(const CommandLine&, const std::string&) { internal_failure("the inspect command is not available in this build"); }

}  // namespace veko
