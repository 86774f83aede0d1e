#pragma once
// Ending the process from whichever thread gets there first. Threads may run out of memory, or fail in another
// way that ends the process, at the same moment; the host must still see one last line and one exit code.

namespace veko::platform {

// Claims the end of the process for the calling thread and returns when no other thread holds the claim: the
// caller then ends the process. Called again on the thread that holds it, it returns too (a failure while that
// thread ends the process). On any other thread it never returns: the thread sleeps until the process has
// ended. Allocates nothing.
void claim_process_end() noexcept;

}  // namespace veko::platform
