// Stands in for the import command until it is built.
#include "main/internal_failure.hpp"
#include "main/modes.hpp"

namespace veko {

void run_import_command(const CommandLine&, const std::string&) { internal_failure("the import command is not available in this build"); }

}  // namespace veko
