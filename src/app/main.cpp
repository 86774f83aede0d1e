/*
 * Hands the process arguments to worker_main and returns its exit status.
 */
#include "commands/worker_main.hpp"

int main(int argc, char** argv) { return veko::worker_main(argc, argv); }
