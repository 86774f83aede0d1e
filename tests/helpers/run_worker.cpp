/*
 * Starts the worker as a child process and collects what it prints. The child gets /dev/null as
 * input and pipes as output and error, optionally after changing folder and narrowing its CPU set.
 * The parent polls both pipes until each reaches end of file, then reaps the child for its status,
 * and an optional deadline turns a hang into a SIGKILL. The other helpers make scratch folders,
 * read and write whole files in binary, and snapshot a folder for comparison.
 */
#include "helpers/run_worker.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace veko::testing {

// Splitting stops once start reaches the end, so a final line feed adds no empty element while
// inner empty lines stay: "a\n\nb\n" gives {"a", "", "b"}, and empty output gives no lines.
std::vector<std::string> WorkerRun::lines() const {
    std::vector<std::string> result;
    std::string::size_type start = 0;
    while (start < out.size()) {
        auto end = out.find('\n', start);
        if (end == std::string::npos) {
            result.push_back(out.substr(start));
            break;
        }
        result.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

WorkerRun run_worker(const std::vector<std::string>& args, const WorkerOptions& options) {
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Any setup failure in the child ends it with 127 before exec, which the parent then
        // reports as exit_code 127.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
        if (options.cpu_limit > 0) {
            cpu_set_t allowed, limited;
            CPU_ZERO(&limited);
            if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) _exit(127);
            unsigned kept = 0;
            // Keeps the lowest-numbered allowed CPUs: with {0, 2, 3, 5} allowed and cpu_limit 2
            // the worker gets {0, 2}; fewer allowed than the limit keeps them all.
            for (int cpu = 0; cpu < CPU_SETSIZE && kept < options.cpu_limit; ++cpu) {
                if (CPU_ISSET(cpu, &allowed)) {
                    CPU_SET(cpu, &limited);
                    ++kept;
                }
            }
            if (sched_setaffinity(0, sizeof limited, &limited) != 0) _exit(127);
        }
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        // With close_stdout the worker starts with no descriptor 1, and the parent's out pipe sees
        // only end of file.
        if (options.close_stdout) {
            close(1);
        } else {
            dup2(out_pipe[1], 1);
        }
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[0]);
        close(err_pipe[1]);
        std::vector<char*> argv;
        std::string program = options.program.empty() ? VEKO_WORKER_PATH : options.program;
        argv.push_back(program.data());
        // execv takes non-const char pointers, so the arguments are copied into strings that live
        // until the call.
        std::vector<std::string> copies = args;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent drops its write ends, or its own copies would keep the pipes open and reads would
    // never reach end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    WorkerRun run;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_count = 2;
    char buffer[65536];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.kill_after_seconds);
    bool killed = false;
    while (open_count > 0) {
        int wait_ms = -1;
        // wait_ms stays -1, waiting without limit, when there is no deadline or once the kill is
        // sent, since the killed worker's pipes then reach end of file.
        if (options.kill_after_seconds > 0 && !killed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(pid, SIGKILL);
                killed = true;
            } else {
                wait_ms = static_cast<int>(left.count());
            }
        }
        if (poll(fds, 2, wait_ms) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            // Hang-up and error count as readable, so a closed writer yields a zero read and that
            // pipe is retired.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            } else {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A worker ended by a signal reports 128 plus its number, so one killed at the deadline shows
    // 137.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veko-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Owner permissions on the top folder are restored first so remove_all can enter it after a
    // test made it unreadable; errors go into `ignored` instead of being thrown.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Entries are keyed by file name in a sorted map, so two snapshots compare equal with == exactly
// when they hold the same names with the same bytes; only the folder's direct entries are read.
std::map<std::string, std::string> folder_files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.emplace(entry.path().filename().string(), read_file(entry.path().string()));
    }
    return files;
}

}  // namespace veko::testing
