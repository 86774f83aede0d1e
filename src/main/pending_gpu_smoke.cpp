// Stands in for the GPU smoke test until it is built.
#include "main/internal_failure.hpp"
#include "main/modes.hpp"

namespace veko {

int run_gpu_smoke_test() { internal_failure("the GPU smoke test is not available in this build"); }

}  // namespace veko
