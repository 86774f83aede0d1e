#include "platform/crash_hooks.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace veko::platform {
namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

// The pure-virtual hook: set once at start-up, read by the runtime's pure-call entry below.
std::atomic<void (*)()> pure_virtual_hook{nullptr};

// Gives the calling thread an alternate signal stack unless it has one already. The stack is never freed:
// it serves the thread until the process ends.
void ensure_alternate_stack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
    const long minimum = ::sysconf(_SC_SIGSTKSZ);
    // Room for the handler, the unwinder and the symbol look-up on top of what the system asks for.
    const size_t size = static_cast<size_t>(minimum > 0 ? minimum : 0) + 256 * 1024;
    stack_t stack{};
    stack.ss_sp = std::malloc(size);
    if (stack.ss_sp == nullptr) return;
    stack.ss_size = size;
    if (::sigaltstack(&stack, nullptr) != 0) std::free(stack.ss_sp);
}

void install_handler(int signal, SignalHandler handler) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

void install_fault_handlers(SignalHandler handler) {
    ensure_alternate_stack();
    for (const int signal : kFaultSignals) install_handler(signal, handler);
}

void install_abort_handler(SignalHandler handler) { install_handler(SIGABRT, handler); }

void install_pure_virtual_hook(void (*hook)()) { pure_virtual_hook.store(hook); }

void restore_default_action(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

void reraise_with_default_action(int signal) {
    restore_default_action(signal);
    ::raise(signal);
}

void wait_then_die_of(int signal, unsigned seconds) {
    timespec left{static_cast<time_t>(seconds), 0};
    // A signal handled meanwhile cuts a sleep short; the rest is slept again.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    restore_default_action(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::raise(signal);  // pending while the handler blocks it: delivered, and fatal, once unblocked
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + signal);
}

}  // namespace veko::platform

// The C++ runtime calls this for a pure-virtual call; defining it here replaces the runtime's own version,
// which would print to standard error and terminate.
extern "C" [[noreturn]] void __cxa_pure_virtual() noexcept {
    if (void (*hook)() = veko::platform::pure_virtual_hook.load(); hook != nullptr) hook();
    std::abort();
}
