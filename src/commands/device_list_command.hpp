#pragma once
// The device-list mode over any adapter source: the list line on `out`, or the enumeration's message and a
// line feed on `err`. Returns the exit code (0 or 1).

#include <ostream>

#include "gpu/device/adapter_source.hpp"
#include "job/events.hpp"

namespace veko {

int print_device_list(const gpu_device::AdapterSource& source, const LineWriter& out, std::ostream& err);

// The same over the machine's adapters, on standard output and standard error.
int print_device_list();

}  // namespace veko
