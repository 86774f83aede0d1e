#pragma once

namespace veko {

// The worker's entry point: chooses one mode from the command line, runs it and returns its exit code
// (0 on success). A failed command ends the process with 1 after its error event; an internal failure
// (an argument that is not UTF-8, an exception escaping a mode) ends it with 101 and a diagnostic. Before
// anything else it installs the crash hooks, which log into the crash folder of the system's temporary folder.
int worker_main(int argc, char** argv);

}  // namespace veko
