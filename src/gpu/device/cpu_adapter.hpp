#pragma once
// The machine's processor as the one adapter of the ray-query device.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gpu/device/adapter_source.hpp"

namespace veko::gpu_device {

// The LUID of the processor adapter (high part 0): fixed, so a job's device number and the list agree
// from one run to the next.
inline constexpr uint32_t kCpuAdapterLuidLow = 1;

// One ordinal (0): the processor, named by the "model name" of /proc/cpuinfo, with the machine's total
// memory as dedicated memory and budget and the memory in use as usage.
AdapterSource cpu_adapter_source();

// The processor's model name and PCI vendor id from a /proc/cpuinfo text.
struct CpuIdentity {
    std::string model_name;  // "CPU" when the text names none
    uint32_t vendor = 0;     // 0x8086 Intel, 0x1022 AMD, else 0
};
CpuIdentity parse_cpu_identity(std::string_view cpuinfo);

}  // namespace veko::gpu_device
