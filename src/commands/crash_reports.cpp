#include "commands/crash_reports.hpp"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "commands/crash_text.hpp"
#include "platform/crash_files.hpp"
#include "platform/crash_hooks.hpp"
#include "platform/files.hpp"
#include "support/utf8.hpp"

namespace veko {
namespace {

// Long enough for any file name the system accepts.
using NameText = FixedText<256>;
// A log's fixed part: a path in its display form (up to three bytes per replaced byte) and a few words.
using LogText = FixedText<12600>;

// Where the hooks write, prepared when they are installed so a handler only copies bytes.
struct CrashSite {
    std::string folder;          // as given, for creating and opening it
    std::string display_prefix;  // folder plus separator as text, ill-formed bytes replaced by U+FFFD
};

// Set at installation and read by the hooks; a site, once published, is never freed (a handler may be
// reading it on another thread).
std::atomic<const CrashSite*> crash_site{nullptr};

// The thread that records the process's one crash, set by the first abort or fault and never cleared; 0 until
// then.
std::atomic<long> crash_recorder{0};

// Handlers may only touch atomics that need no lock.
static_assert(std::atomic<long>::is_always_lock_free && std::atomic<const CrashSite*>::is_always_lock_free);

// How long a thread that crashed while another one records waits for that one's signal to end the process.
constexpr unsigned kRecordingWaitSeconds = 10;

// Whether the calling thread, which received `signal`, records the crash: true on the first thread to crash.
// The recording thread crashing again (a fault inside its handler) gets false. Any other thread waits here for
// the recording to end the process with the first crash's signal, so several threads crashing at once leave
// one log and one cause of death; only a recording that hangs lets it end the process with its own signal.
bool take_crash_record(int signal) {
    const long self = platform::thread_id();
    long recorder = 0;
    if (crash_recorder.compare_exchange_strong(recorder, self)) return true;
    if (recorder != self) platform::wait_then_die_of(signal, kRecordingWaitSeconds);
    return false;
}

// A handler must leave errno as it found it for the code it interrupted.
class ErrnoKeeper {
public:
    ErrnoKeeper() : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

private:
    int saved_;
};

NameText file_name(std::string_view stem, long pid, std::string_view extension) {
    NameText name;
    name.append(stem).append_decimal(pid).append(extension);
    return name;
}

// Writes `head`, then the backtrace when one is given, then `tail` into a new file of the crash folder,
// which is created only now, when there is something to write.
void write_log(const CrashSite& site, const NameText& name, std::string_view head,
               const platform::Backtrace* trace, std::string_view tail) {
    if (!name.complete()) return;
    const int folder = platform::open_crash_folder(site.folder.c_str());
    if (folder < 0) return;
    const int fd = platform::create_crash_file(folder, name.c_str());
    platform::close_file(folder);
    if (fd < 0) return;
    platform::write_bytes(fd, head.data(), head.size());
    if (trace != nullptr) platform::write_backtrace(fd, *trace);
    platform::write_bytes(fd, tail.data(), tail.size());
    platform::close_file(fd);
}

// Writes "unhandled-{pid}.log" with the code and the path a dump would have; no dump is written on this system.
void record_unhandled_exception(std::uint32_t code) {
    const CrashSite* site = crash_site.load();
    if (site == nullptr) return;
    LogText text;
    text.append("未处理异常 code=").append_hex(code).append(" dump=").append(site->display_prefix);
    text.append("crash-").append_decimal(platform::process_id()).append(".dmp\n");
    if (text.complete()) {
        write_log(*site, file_name("unhandled-", platform::process_id(), ".log"), text.view(), nullptr, "");
    }
}

void on_fatal_signal(int signal) {
    const ErrnoKeeper keep_errno;
    if (take_crash_record(signal)) record_unhandled_exception(static_cast<std::uint32_t>(signal));
    platform::reraise_with_default_action(signal);
}

}  // namespace

std::string crash_report_dir() {
    std::error_code error;
    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error) temp = "/tmp";
    return (temp / "veko-worker-crash").string();
}

void install_crash_hooks(const std::string& folder) {
    auto* site = new CrashSite{folder, folder};
    if (site->display_prefix.empty() || site->display_prefix.back() != '/') site->display_prefix += '/';
    site->display_prefix = utf8_lossy(site->display_prefix);
    crash_site.store(site);  // an earlier site stays allocated: a handler may still hold it
    platform::prepare_backtrace();

    platform::install_fault_handlers(on_fatal_signal);
    platform::install_abort_handler(on_abort_signal);
    platform::install_pure_virtual_hook(on_purecall);
}

void on_purecall() {
    const ErrnoKeeper keep_errno;
    const CrashSite* site = crash_site.load();
    if (site == nullptr) return;
    const platform::Backtrace trace = platform::capture_backtrace();
    write_log(*site, file_name("purecall-", platform::process_id(), ".log"), "纯虚调用\nbacktrace:\n", &trace,
              "");
}

void on_abort_signal(int signal) {
    const ErrnoKeeper keep_errno;
    if (!take_crash_record(signal)) {
        // The recording thread aborting inside its own handler: it dies of this signal.
        platform::reraise_with_default_action(signal);
        return;
    }

    const platform::Backtrace trace = platform::capture_backtrace();
    LogText head;
    head.append("SIGABRT (signal ").append_decimal(signal).append(")\npid=");
    head.append_decimal(platform::process_id()).append("\nbacktrace:\n");
    if (const CrashSite* site = crash_site.load(); site != nullptr) {
        write_log(*site, file_name("abort-", platform::process_id(), ".log"), head.view(), &trace, "\n");
    }
    // Whoever sent the signal meant the process to end: it dies of it once the handler returns (an abort()
    // in progress ends the same way).
    platform::reraise_with_default_action(signal);
}

int on_unhandled_exception(std::uint32_t code) {
    const ErrnoKeeper keep_errno;
    if (take_crash_record(static_cast<int>(code))) record_unhandled_exception(code);
    return 0;
}

}  // namespace veko
