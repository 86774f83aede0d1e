/*
 * Builds AdapterSource values from fixed adapter lists, so enumeration and context creation can be
 * tested without real hardware. Each callback looks up the same copied list by index, and
 * has_adapter reports the list's length as the end of enumeration.
 */
#pragma once
// Adapter sources for tests: a fixed list of adapters, each with its own description, memory figures
// and device outcome.

#include <optional>
#include <string>
#include <vector>

#include "gpu/device/adapter_source.hpp"

namespace veko::testing {

struct ScriptedAdapter {
    gpu_device::Outcome<gpu_device::AdapterDescription> description;
    std::optional<gpu_device::VideoMemory> memory;
    // The default features pass both support checks, so an adapter is supported unless a test
    // overrides this.
    gpu_device::Outcome<gpu_device::DeviceFeatures> device = gpu_device::DeviceFeatures{11, 0x65};
};

// Only the name, the low LUID part, the flags and dedicated bytes vary; every adapter gets vendor
// 0x10DE, and the high LUID part keeps whatever AdapterDescription gives it by default.
inline gpu_device::AdapterDescription described(const std::u16string& name, uint32_t luid_low, uint32_t flags = 0,
                                                uint64_t dedicated = 0) {
    gpu_device::AdapterDescription description;
    description.description = name;
    description.vendor = 0x10DE;
    description.dedicated_bytes = dedicated;
    description.luid_low = luid_low;
    description.flags = flags;
    return description;
}

inline gpu_device::AdapterSource scripted_source(std::vector<ScriptedAdapter> adapters,
                                                 std::optional<gpu_device::PlatformError> factory_error = {}) {
    gpu_device::AdapterSource source;
    // A set factory error is returned on every open, letting tests fail enumeration before any
    // adapter is read.
    source.open_factory = [factory_error] { return factory_error; };
    // Each lambda captures its own copy of the list, so the source stays usable after the caller's
    // vector is gone.
    source.has_adapter = [adapters](uint32_t i) { return i < adapters.size(); };
    // at() throws for an index past the end, so describing an adapter that has_adapter did not
    // admit ends the test with an exception instead of reading out of range.
    source.describe = [adapters](uint32_t i) { return adapters.at(i).description; };
    source.video_memory = [adapters](uint32_t i) { return adapters.at(i).memory; };
    source.create_device = [adapters](uint32_t i) { return adapters.at(i).device; };
    return source;
}

}  // namespace veko::testing
