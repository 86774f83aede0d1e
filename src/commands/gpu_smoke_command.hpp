#pragma once
// The worker's GPU self-test mode (`--gpu-smoke` anywhere on the command line).

namespace veko {

// The two-triangle self-test; returns the exit code.
int run_gpu_smoke_test();

}  // namespace veko
