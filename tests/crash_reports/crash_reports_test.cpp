// The crash hooks run in a forked child of the test: the child installs them, crashes in some way, and the
// test checks how the child ended and what it left in its crash folder.

#include "commands/crash_reports.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cfenv>
#include <csignal>
#include <cxxabi.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "helpers/run_worker.hpp"

namespace veko {
namespace {

using testing::read_file;
using testing::TempDir;

struct ChildEnd {
    pid_t pid = -1;
    int status = 0;
    std::string output;  // everything the child wrote to standard output and error
};

// Runs `body` in a forked child whose standard output and error go to a file; a body that returns ends
// the child with exit code 0.
ChildEnd run_in_child(const TempDir& dir, const std::function<void()>& body) {
    const std::string output_path = dir.file("child-output.txt");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        body();
        ::_exit(0);
    }
    ChildEnd end;
    end.pid = pid;
    ::waitpid(pid, &end.status, 0);
    end.output = read_file(output_path);
    std::filesystem::remove(output_path);
    return end;
}

bool killed_by(const ChildEnd& end, int signal) { return WIFSIGNALED(end.status) && WTERMSIG(end.status) == signal; }

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string name_for(const char* stem, pid_t pid) { return stem + std::to_string(pid) + ".log"; }

bool starts_with(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

// A few backtrace lines, each ending in the frame's address.
void expect_backtrace(const std::string& text) {
    EXPECT_NE(text.find("[0x"), std::string::npos) << text;
    EXPECT_NE(text.find("]\n"), std::string::npos) << text;
}

volatile bool keep_recursing = true;

[[gnu::noinline]] int recurse_forever(int depth) {
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    if (keep_recursing) return recurse_forever(depth + 1) + pad[0];
    return pad[0];
}

void overflow_stack() {
    // A bounded stack, whatever the shell's limit, so the overflow comes quickly.
    rlimit limit{};
    ::getrlimit(RLIMIT_STACK, &limit);
    limit.rlim_cur = 8 << 20;
    ::setrlimit(RLIMIT_STACK, &limit);
    recurse_forever(0);
}

// The hardware faults below are real ones, but the code that provokes them is well defined, so a build with
// the undefined-behaviour checks runs it as written instead of stopping at a null store or an integer
// division by zero.

// A store to a mapped page that allows no access: the processor faults with SIGSEGV.
void write_to_page_without_access() {
    const long page = ::sysconf(_SC_PAGESIZE);
    void* base = ::mmap(nullptr, static_cast<size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(base, MAP_FAILED);
    *static_cast<volatile int*>(base) = 1;
}

// A floating-point division by zero with its trap enabled: the processor faults with SIGFPE.
void divide_by_zero_with_the_trap_on() {
    ::feenableexcept(FE_DIVBYZERO);
    volatile double zero = 0.0;
    volatile double quotient = 7.0 / zero;
    (void)quotient;
}

// What the compiled code runs for a call to a pure virtual function. (A real call of that kind is undefined
// behaviour that the optimiser may drop, so the test calls the runtime's entry itself.)
void call_pure_virtual() { __cxxabiv1::__cxa_pure_virtual(); }

// One way of crashing and the signal the child should die of.
struct CrashCase {
    const char* name;
    int signal;
    std::function<void()> crash;
};

// Sends SIGABRT to the calling process from another process, as a host stopping a stuck worker would.
void abort_from_another_process() {
    const pid_t self = ::getpid();
    const pid_t sender = ::fork();
    if (sender == 0) {
        ::kill(self, SIGABRT);
        ::_exit(0);
    }
    ::waitpid(sender, nullptr, 0);
}

TEST(CrashReports, AbortWritesOneLogAndTheProcessDiesOfTheSignal) {
    const CrashCase cases[] = {
        {"abort()", SIGABRT, [] { std::abort(); }},
        {"raised by the process", SIGABRT, [] { ::raise(SIGABRT); }},
        {"sent by another process", SIGABRT, abort_from_another_process},
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string folder = dir.file("nested/crash");  // parents are created too
        const std::string marker = dir.file("went-on");
        const ChildEnd end = run_in_child(dir, [&] {
            install_crash_hooks(folder);
            c.crash();
            testing::write_file(marker, "");
        });
        EXPECT_TRUE(killed_by(end, SIGABRT)) << end.status;
        EXPECT_FALSE(std::filesystem::exists(marker));
        EXPECT_EQ(end.output, "");
        ASSERT_EQ(files_in(folder), std::vector<std::string>{name_for("abort-", end.pid)});
        const std::string log = read_file(folder + "/" + name_for("abort-", end.pid));
        EXPECT_TRUE(starts_with(log, "SIGABRT (signal 6)\npid=" + std::to_string(end.pid) + "\nbacktrace:\n"))
            << log;
        EXPECT_TRUE(log.ends_with("]\n\n")) << log;
        expect_backtrace(log);
    }
}

// With the signal blocked, the handler can be entered a second time the way a second aborting thread
// would enter it while the first record is being written.
void block_abort_signal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGABRT);
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

void unblock_abort_signal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGABRT);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Another thread crashing while the first crash is recorded writes nothing and waits for that crash to end the
// process: one log, and the process dies of the first crash's signal. The first thread's abort is held back
// (blocked) until the second thread has crashed.
TEST(CrashReports, AThreadCrashingWhileAnotherRecordsWaitsForThatCrash) {
    const CrashCase second_crashes[] = {
        {"abort", SIGABRT, [] { on_abort_signal(SIGABRT); }},
        {"fault", SIGSEGV, [] { ::raise(SIGSEGV); }},
    };
    for (const CrashCase& c : second_crashes) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string first = dir.file("first");
        const std::string second = dir.file("second");
        const ChildEnd end = run_in_child(dir, [&] {
            install_crash_hooks(first);
            block_abort_signal();
            on_abort_signal(SIGABRT);  // recorded; its signal is raised again, and waits while blocked
            install_crash_hooks(second);
            std::thread other(c.crash);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            unblock_abort_signal();
            other.join();
        });
        EXPECT_TRUE(killed_by(end, SIGABRT)) << end.status;
        EXPECT_EQ(end.output, "");
        EXPECT_EQ(files_in(first), std::vector<std::string>{name_for("abort-", end.pid)});
        EXPECT_EQ(files_in(second), std::vector<std::string>{});
    }
}

// Threads aborting at the same moment, as several of the unwrapper's threads do when memory runs out: one log,
// and the process dies of the abort.
TEST(CrashReports, ThreadsAbortingAtOnceLeaveOneLog) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        TempDir dir;
        const std::string folder = dir.file("crash");
        const ChildEnd end = run_in_child(dir, [&] {
            install_crash_hooks(folder);
            std::atomic<int> ready{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t) {
                threads.emplace_back([&] {
                    ++ready;
                    while (ready < 4) {
                    }
                    std::abort();
                });
            }
            for (std::thread& thread : threads) thread.join();
        });
        EXPECT_TRUE(killed_by(end, SIGABRT)) << end.status;
        EXPECT_EQ(end.output, "");
        EXPECT_EQ(files_in(folder), std::vector<std::string>{name_for("abort-", end.pid)});
    }
}

TEST(CrashReports, FatalSignalWritesTheLogNamingTheDumpAndDiesOfTheSignal) {
    const CrashCase cases[] = {
        {"raised SIGSEGV", SIGSEGV, [] { ::raise(SIGSEGV); }},
        {"write to a page without access", SIGSEGV, write_to_page_without_access},
        {"stack overflow", SIGSEGV, overflow_stack},
        {"raised SIGBUS", SIGBUS, [] { ::raise(SIGBUS); }},
        {"raised SIGILL", SIGILL, [] { ::raise(SIGILL); }},
        {"trapped division by zero", SIGFPE, divide_by_zero_with_the_trap_on},
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string folder = dir.file("crash");
        const ChildEnd end = run_in_child(dir, [&] {
            install_crash_hooks(folder);
            c.crash();
        });
        EXPECT_TRUE(killed_by(end, c.signal)) << end.status;
        EXPECT_EQ(end.output, "");
        ASSERT_EQ(files_in(folder), std::vector<std::string>{name_for("unhandled-", end.pid)});
        char code[16];
        std::snprintf(code, sizeof code, "%#x", static_cast<unsigned>(c.signal));
        EXPECT_EQ(read_file(folder + "/" + name_for("unhandled-", end.pid)),
                  "未处理异常 code=" + std::string(code) + " dump=" + folder + "/crash-" +
                      std::to_string(end.pid) + ".dmp\n");
    }
}

TEST(CrashReports, DumpPathIsWrittenAsTextWithIllFormedBytesReplaced) {
    TempDir dir;
    const std::string folder = dir.file("crash-\xff");
    const ChildEnd end = run_in_child(dir, [&] {
        install_crash_hooks(folder);
        ::raise(SIGSEGV);
    });
    EXPECT_TRUE(killed_by(end, SIGSEGV)) << end.status;
    EXPECT_EQ(read_file(folder + "/" + name_for("unhandled-", end.pid)),
              "未处理异常 code=0xb dump=" + dir.path() + "/crash-\uFFFD/crash-" + std::to_string(end.pid) +
                  ".dmp\n");
}

TEST(CrashReports, FaultAfterAnAbortRecordWritesNothingMore) {
    TempDir dir;
    const std::string folder = dir.file("crash");
    const ChildEnd end = run_in_child(dir, [&] {
        install_crash_hooks(folder);
        block_abort_signal();
        on_abort_signal(SIGABRT);
        ::raise(SIGSEGV);
    });
    EXPECT_TRUE(killed_by(end, SIGSEGV)) << end.status;
    EXPECT_EQ(files_in(folder), std::vector<std::string>{name_for("abort-", end.pid)});
}

TEST(CrashReports, PureVirtualCallWritesItsLogThenAborts) {
    TempDir dir;
    const std::string folder = dir.file("crash");
    const ChildEnd end = run_in_child(dir, [&] {
        install_crash_hooks(folder);
        call_pure_virtual();
    });
    EXPECT_TRUE(killed_by(end, SIGABRT)) << end.status;
    EXPECT_EQ(end.output, "");
    ASSERT_EQ(files_in(folder),
              (std::vector<std::string>{name_for("abort-", end.pid), name_for("purecall-", end.pid)}));
    const std::string log = read_file(folder + "/" + name_for("purecall-", end.pid));
    EXPECT_TRUE(starts_with(log, "纯虚调用\nbacktrace:\n")) << log;
    expect_backtrace(log);
}

TEST(CrashReports, FolderThatCannotBeCreatedGetsNothingAndTheProcessStillDies) {
    const CrashCase cases[] = {
        {"abort", SIGABRT, [] { std::abort(); }},
        {"fault", SIGSEGV, [] { ::raise(SIGSEGV); }},
        {"pure-virtual call", SIGABRT, call_pure_virtual},
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        testing::write_file(dir.file("plain-file"), "");
        const ChildEnd end = run_in_child(dir, [&] {
            install_crash_hooks(dir.file("plain-file/crash"));
            c.crash();
        });
        EXPECT_TRUE(killed_by(end, c.signal)) << end.status;
        EXPECT_EQ(end.output, "");
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"plain-file"});
    }
}

TEST(CrashReports, FolderIsMadeOnlyWhenALogIsWrittenAndIsPrivateToTheUser) {
    TempDir dir;
    const auto start = [&] {
        ::setenv("TMPDIR", dir.path().c_str(), 1);
        install_crash_hooks(crash_report_dir());
    };
    const ChildEnd quiet = run_in_child(dir, start);
    EXPECT_TRUE(WIFEXITED(quiet.status) && WEXITSTATUS(quiet.status) == 0) << quiet.status;
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{});

    const ChildEnd crashed = run_in_child(dir, [&] {
        start();
        std::abort();
    });
    EXPECT_TRUE(killed_by(crashed, SIGABRT)) << crashed.status;
    const std::string folder = dir.file("veko-worker-crash");
    EXPECT_EQ(files_in(folder), std::vector<std::string>{name_for("abort-", crashed.pid)});
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
}

// Another user of the shared temporary folder may plant links where the logs go.
TEST(CrashReports, PlantedLinksAreNeverWrittenThrough) {
    const CrashCase cases[] = {
        {"abort", SIGABRT, [] { std::abort(); }},
        {"fault", SIGSEGV, [] { ::raise(SIGSEGV); }},
        {"pure-virtual call", SIGABRT, call_pure_virtual},
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string folder = dir.file("crash");
        const std::string victim = dir.file("victim");
        const std::string absent = dir.file("absent");
        std::filesystem::create_directory(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        testing::write_file(victim, "victim");
        const ChildEnd end = run_in_child(dir, [&] {
            const std::string pid = std::to_string(::getpid());
            std::filesystem::create_symlink(victim, folder + "/abort-" + pid + ".log");
            std::filesystem::create_symlink(victim, folder + "/purecall-" + pid + ".log");
            std::filesystem::create_symlink(absent, folder + "/unhandled-" + pid + ".log");
            install_crash_hooks(folder);
            c.crash();
        });
        EXPECT_TRUE(killed_by(end, c.signal)) << end.status;
        EXPECT_EQ(read_file(victim), "victim");
        EXPECT_FALSE(std::filesystem::exists(absent));
        for (const std::string& name : files_in(folder)) {
            EXPECT_TRUE(std::filesystem::is_symlink(folder + "/" + name)) << name;
        }
    }
}

TEST(CrashReports, StaleLogOfTheUserIsReplaced) {
    TempDir dir;
    const std::string folder = dir.file("crash");
    std::filesystem::create_directory(folder);
    const ChildEnd end = run_in_child(dir, [&] {
        testing::write_file(folder + "/" + name_for("abort-", ::getpid()), "stale");
        install_crash_hooks(folder);
        std::abort();
    });
    EXPECT_TRUE(killed_by(end, SIGABRT)) << end.status;
    EXPECT_TRUE(starts_with(read_file(folder + "/" + name_for("abort-", end.pid)), "SIGABRT (signal 6)\n"));
}

TEST(CrashReports, FolderThatIsALinkOrBelongsToAnotherUserGetsNoLog) {
    TempDir dir;
    const std::string real = dir.file("real");
    std::filesystem::create_directory(real);
    std::filesystem::permissions(real, std::filesystem::perms::owner_all);
    std::filesystem::create_directory_symlink(real, dir.file("link"));
    std::vector<std::string> folders = {dir.file("link")};
    // Only the superuser can hand a folder to someone else; the test suite runs as root here.
    if (::geteuid() == 0) {
        const std::string foreign = dir.file("foreign");
        std::filesystem::create_directory(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        folders.push_back(foreign);
    }
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        const ChildEnd end = run_in_child(dir, [&] {
            install_crash_hooks(folder);
            std::abort();
        });
        EXPECT_TRUE(killed_by(end, SIGABRT)) << end.status;
        EXPECT_EQ(end.output, "");
        EXPECT_EQ(files_in(folder), std::vector<std::string>{});
    }
    EXPECT_EQ(files_in(real), std::vector<std::string>{});
}

}  // namespace
}  // namespace veko
