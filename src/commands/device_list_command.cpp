// The device-list mode: the adapter list as one line on standard output.
#include "commands/device_list_command.hpp"

#include <iostream>

#include "gpu/device/cpu_adapter.hpp"
#include "gpu/gpu_adapter.hpp"

namespace veko {

int print_device_list(const gpu_device::AdapterSource& source, const LineWriter& out, std::ostream& err) {
    const auto adapters = enumerate_gpu_adapters(source);
    if (!adapters) {
        err << adapters.error() << '\n' << std::flush;
        return 1;
    }
    json::Object list;
    list.emplace("devices", adapters_to_json(adapters.value()));
    out(event_line(json::Value(std::move(list))));
    return 0;
}

int print_device_list() { return print_device_list(gpu_device::cpu_adapter_source(), stdout_writer(), std::cerr); }

}  // namespace veko
