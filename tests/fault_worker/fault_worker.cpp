// veko-worker-faults FAULT ARGUMENTS... runs `veko-worker ARGUMENTS...` with one fault of the unwrapper on:
//   caller-allocation-N   after N more allocations, every allocation the unwrapper makes on the thread that
//                         unwraps a material fails, as if the system had no memory left
//   worker-allocation-N   the same on the unwrapper's own worker threads
//   worker-start          none of the unwrapper's worker threads can be started
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include <xatlas.h>

#include "commands/worker_main.hpp"
#include "model/atlas_bridge.hpp"

namespace {

bool parse_count(std::string_view text, uint64_t& count) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    return error == std::errc() && end == text.data() + text.size();
}

bool switch_on(std::string_view fault) {
    constexpr std::string_view kCaller = "caller-allocation-", kWorker = "worker-allocation-";
    uint64_t count = 0;
    if (fault.starts_with(kCaller) && parse_count(fault.substr(kCaller.size()), count)) {
        veko::fail_atlas_allocations(veko::AtlasThread::kCaller, count);
        return true;
    }
    if (fault.starts_with(kWorker) && parse_count(fault.substr(kWorker.size()), count)) {
        veko::fail_atlas_allocations(veko::AtlasThread::kWorker, count);
        return true;
    }
    if (fault == "worker-start") {
        xatlas::SetWorkerStartFailure(true);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !switch_on(argv[1])) {
        std::fputs("usage: veko-worker-faults caller-allocation-N|worker-allocation-N|worker-start ARGUMENTS...\n",
                   stderr);
        return 2;
    }
    std::vector<char*> worker_argv{argv[0]};
    worker_argv.insert(worker_argv.end(), argv + 2, argv + argc);
    worker_argv.push_back(nullptr);
    return veko::worker_main(argc - 1, worker_argv.data());
}
