// The device-list mode: the adapter list as one line on standard output.
#include <iostream>

#include "gpu/gpu_adapter.hpp"
#include "main/events.hpp"
#include "main/modes.hpp"

namespace veko {

int print_device_list() {
    const auto adapters = enumerate_gpu_adapters();
    if (!adapters) {
        std::cerr << adapters.error() << '\n' << std::flush;
        return 1;
    }
    json::Object list;
    list.emplace("devices", adapters_to_json(adapters.value()));
    stdout_writer()(event_line(json::Value(std::move(list))));
    return 0;
}

}  // namespace veko
