#pragma once
// Process-wide crash hooks: handlers for fatal signals, the abort signal and the C++ runtime's
// pure-virtual call, plus the few steps a handler takes to end the process.

namespace veko::platform {

using SignalHandler = void (*)(int signal);

// Sends SIGSEGV, SIGBUS, SIGILL and SIGFPE to `handler`, run on an alternate signal stack of the calling
// thread (so a stack overflow on that thread still reaches it). Other threads run it on their own stack.
void install_fault_handlers(SignalHandler handler);

// Sends SIGABRT to `handler` (also on the alternate stack where the thread has one).
void install_abort_handler(SignalHandler handler);

// From now on a pure-virtual call runs `hook`, then aborts the process.
void install_pure_virtual_hook(void (*hook)());

// The system's default action for `signal` from now on.
void restore_default_action(int signal);

// Restores the default action and raises `signal` again: called from its handler, the process dies of the
// signal once the handler returns.
void reraise_with_default_action(int signal);

// For a handler on a thread that crashed while another one records its crash: sleeps up to `seconds`, in which
// the other thread's signal normally ends the process, then ends the process of `signal` itself (so a recording
// that hangs, for instance on a lock the crashed thread holds, cannot keep the process alive).
[[noreturn]] void wait_then_die_of(int signal, unsigned seconds);

}  // namespace veko::platform
