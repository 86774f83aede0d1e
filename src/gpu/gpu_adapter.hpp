#pragma once
// The machine's adapters that can trace the hit-count kernel, as the device list shows them and as a job's
// device number selects them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gpu/device/adapter_source.hpp"
#include "support/json_value.hpp"
#include "support/result.hpp"

namespace veko {

struct GpuAdapter {
    uint32_t index = 0;  // the ordinal at which the adapter was enumerated; a job's device number
    std::string name;
    std::string displayName;
    std::string luid;  // "hhhhhhhh:llllllll"
    uint32_t vendor = 0;
    uint64_t dedicatedBytes = 0;
    uint64_t budgetBytes = 0;
    uint64_t availableBytes = 0;
    bool supported = false;
    std::string reason;  // empty exactly when supported
};

// Every call asks the source afresh; nothing is cached.
Result<std::vector<GpuAdapter>> enumerate_gpu_adapters(const gpu_device::AdapterSource& source);
// The same over the machine's own ray-query device.
Result<std::vector<GpuAdapter>> enumerate_gpu_adapters();

// The first adapter whose index is `device`; the others are discarded.
std::optional<GpuAdapter> select_adapter(std::vector<GpuAdapter> list, uint32_t device);

json::Value gpu_adapter_to_json(const GpuAdapter& adapter);
json::Value adapters_to_json(const std::vector<GpuAdapter>& list);

// The adapter's name from its description units: up to the first NUL, unpaired surrogates as U+FFFD.
std::string adapter_name(const std::u16string& description);

// "{name} · {GiB} GiB" or, when the name occurs more than once, "{name} · {GiB} GiB · GPU {k}".
void assign_display_names(std::vector<GpuAdapter>& list);

}  // namespace veko
