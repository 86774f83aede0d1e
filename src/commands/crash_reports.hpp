#pragma once
// Crash reports: small logs written into a crash folder when the worker dies past its own error handling.

#include <cstdint>
#include <string>

namespace veko {

// The system's temporary folder joined with "veko-worker-crash". Only computed: the folder is made when a
// report is first written.
std::string crash_report_dir();

// Installs the hooks, in this order: the fatal-signal handlers (SIGSEGV, SIGBUS, SIGILL, SIGFPE), the
// SIGABRT handler and the pure-virtual-call hook. Their logs go to `folder`, which a hook creates (private to
// the user) when it writes and missing; a folder that is a symbolic link or belongs to another user gets no
// log, and no log is written through a symbolic link. Installing again points the hooks at a new folder; the crash-recorded flag stays.
void install_crash_hooks(const std::string& folder);

// Writes "purecall-{pid}.log"; every call writes it again.
void on_purecall();

// The process records one crash: the first thread to abort or fault. Its handler writes the log, sets the
// signal back to its default action and raises it again, so the process dies of it once the handler returns.
// Another thread that aborts or faults meanwhile writes nothing and waits for that end; the recording thread
// itself, crashing again, dies of the new signal.

// Writes "abort-{pid}.log" when it records the crash, then lets the signal end the process.
void on_abort_signal(int signal);

// Unless a crash is recorded already, writes "unhandled-{pid}.log" with the code (the signal number here)
// and the path a dump would have; no dump is made on this system. Returns 0: default handling goes on.
int on_unhandled_exception(std::uint32_t code);

}  // namespace veko
