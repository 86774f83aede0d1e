#pragma once
// Runs the built veko-worker as a host would: arguments, captured standard output and error, exit code.

#include <map>
#include <string>
#include <vector>

namespace veko::testing {

struct WorkerRun {
    int exit_code = -1;  // the exit status, or 128 + signal number
    std::string out;
    std::string err;
    std::vector<std::string> lines() const;  // standard output split at line feeds (the last, empty, dropped)
};

struct WorkerOptions {
    std::string cwd;                // working directory; empty keeps the test's own
    bool close_stdout = false;      // start with standard output closed
    int kill_after_seconds = 0;     // when above 0, a run still going then is killed (a hang fails, not waits)
    unsigned cpu_limit = 0;         // when not 0: the worker may run on only this many of the test's CPUs
    std::string program;            // the binary to run; empty runs the built worker
};

// The built worker with a fault of the unwrapper switched on by its first argument (tests/fault_worker).
inline constexpr const char* kFaultWorkerPath = VEKO_FAULT_WORKER_PATH;

// args excludes the program path (element 0), which is the built binary.
WorkerRun run_worker(const std::vector<std::string>& args, const WorkerOptions& options = {});

// A fresh empty folder under the system's temporary directory, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
// The files directly in `folder`, by name, with their bytes.
std::map<std::string, std::string> folder_files(const std::string& folder);

}  // namespace veko::testing
