#pragma once
// What the adapter list asks of the machine, one call per question, so that tests can script adapters
// (remote or software flags, repeated LUIDs, failing queries) that no real machine shows.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "gpu/device/platform_error.hpp"

namespace veko::gpu_device {

inline constexpr uint32_t kRemoteAdapterFlag = 1;
inline constexpr uint32_t kSoftwareAdapterFlag = 2;

// The description record of one adapter.
struct AdapterDescription {
    std::u16string description;  // up to 128 UTF-16 units; the text ends at the first NUL
    uint32_t vendor = 0;         // PCI vendor id
    uint64_t dedicated_bytes = 0;
    uint32_t luid_low = 0;
    int32_t luid_high = 0;
    uint32_t flags = 0;  // kRemoteAdapterFlag, kSoftwareAdapterFlag
};

struct VideoMemory {
    uint64_t budget = 0;
    uint64_t usage = 0;
};

// What a device created on the adapter reports; none where the feature query itself failed.
struct DeviceFeatures {
    std::optional<uint32_t> raytracing_tier;  // 10 = tier 1.0, 11 = tier 1.1
    std::optional<uint32_t> shader_model;     // 0x65 = 6.5
};

struct AdapterSource {
    std::function<std::optional<PlatformError>()> open_factory;  // an error when there is no factory
    std::function<bool(uint32_t ordinal)> has_adapter;            // false past the last ordinal
    std::function<Outcome<AdapterDescription>(uint32_t ordinal)> describe;
    std::function<std::optional<VideoMemory>(uint32_t ordinal)> video_memory;  // none when the query fails
    std::function<Outcome<DeviceFeatures>(uint32_t ordinal)> create_device;
};

}  // namespace veko::gpu_device
