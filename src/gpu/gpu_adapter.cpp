/*
 * Turns an AdapterSource's ordinals into the device list. Each present ordinal is described, and
 * remote, software and repeated-LUID entries are dropped. The rest get a name, memory figures and
 * a support verdict from a trial device. Display names are assigned over the finished list, and
 * select_adapter picks an adapter by its ordinal.
 */
#include "gpu/gpu_adapter.hpp"

#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "gpu/device/cpu_adapter.hpp"
#include "support/utf8.hpp"

namespace veko {

namespace {

using gpu_device::PlatformError;

// Enumeration ends at the first missing ordinal or after 64 ordinals.
constexpr uint32_t kMaxOrdinals = 64;
// Both equal the DeviceFeatures that the processor adapter returns.
constexpr uint32_t kRequiredRaytracingTier = 11;
constexpr uint32_t kRequiredShaderModel = 0x65;

// high is printed as its 32-bit pattern, so -1 becomes ffffffff. High 0 with low 1 gives
// "00000000:00000001".
std::string luid_text(int32_t high, uint32_t low) {
    char text[24];
    std::snprintf(text, sizeof text, "%08x:%08x", static_cast<unsigned>(static_cast<uint32_t>(high)),
                  static_cast<unsigned>(low));
    return text;
}

std::string gib_text(uint64_t bytes) {
    // %.1f rounds the exact binary value to nearest, an exact tie to the even digit.
    char text[64];
    // Example: 1610612736 bytes is 1.5 GiB and prints as "1.5".
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) * 0x1p-30);
    return text;
}

// The reason an adapter cannot run the kernel, or empty.
std::string support_reason(const gpu_device::Outcome<gpu_device::DeviceFeatures>& device) {
    // A failed trial device marks the adapter unsupported instead of failing the whole list.
    if (const auto* error = std::get_if<PlatformError>(&device)) {
        return "D3D12: " + gpu_device::platform_error_text(*error);
    }
    const auto& features = std::get<gpu_device::DeviceFeatures>(device);
    std::string reason;
    // An unreported tier or shader model counts as too low. When both fall short, the shader-model
    // reason replaces the tier reason.
    if (!features.raytracing_tier || *features.raytracing_tier < kRequiredRaytracingTier) {
        reason = "需要 DXR Tier 1.1";
    }
    if (!features.shader_model || *features.shader_model < kRequiredShaderModel) reason = "需要 Shader Model 6.5";
    return reason;
}

}  // namespace

// Scans up to the first NUL, the end or 128 units. A high surrogate followed by a low one is
// joined, so D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. Any other surrogate,
// including a high one cut off by the limit, becomes U+FFFD.
std::string adapter_name(const std::u16string& description) {
    size_t length = 0;
    while (length < description.size() && length < 128 && description[length] != u'\0') ++length;
    std::string name;
    for (size_t i = 0; i < length; ++i) {
        const char16_t unit = description[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < length && description[i + 1] >= 0xDC00 &&
            description[i + 1] < 0xE000) {
            append_utf8(name, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(description[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            append_utf8(name, 0xFFFD);
        } else {
            append_utf8(name, unit);
        }
    }
    return name;
}

// Counts each name first, then numbers its occurrences in list order from 1. Two "X" adapters of 8
// GiB become "X · 8.0 GiB · GPU 1" and "X · 8.0 GiB · GPU 2"; a unique name gets no suffix.
void assign_display_names(std::vector<GpuAdapter>& list) {
    std::map<std::string, size_t> totals;
    for (const auto& adapter : list) ++totals[adapter.name];
    std::map<std::string, size_t> seen;
    for (auto& adapter : list) {
        const size_t k = ++seen[adapter.name];
        adapter.displayName = adapter.name + " · " + gib_text(adapter.dedicatedBytes) + " GiB";
        if (totals[adapter.name] > 1) adapter.displayName += " · GPU " + std::to_string(k);
    }
}

Result<std::vector<GpuAdapter>> enumerate_gpu_adapters(const gpu_device::AdapterSource& source) {
    // A factory error or a describe error fails the whole list, not only one adapter.
    if (const auto error = source.open_factory()) return fail(gpu_device::platform_error_text(*error));
    std::vector<GpuAdapter> list;
    std::set<std::pair<int32_t, uint32_t>> luids;
    for (uint32_t ordinal = 0; ordinal < kMaxOrdinals; ++ordinal) {
        if (!source.has_adapter(ordinal)) break;
        auto described = source.describe(ordinal);
        if (const auto* error = std::get_if<PlatformError>(&described)) {
            return fail(gpu_device::platform_error_text(*error));
        }
        const auto& description = std::get<gpu_device::AdapterDescription>(described);
        // The LUID is claimed before the flags are looked at: a skipped adapter still hides its twins.
        const bool first_of_luid = luids.emplace(description.luid_high, description.luid_low).second;
        const uint32_t skipped_flags = gpu_device::kRemoteAdapterFlag | gpu_device::kSoftwareAdapterFlag;
        // Skipped ordinals leave gaps, since index keeps the ordinal and not the list position.
        if ((description.flags & skipped_flags) != 0 || !first_of_luid) continue;

        GpuAdapter adapter;
        adapter.index = ordinal;
        adapter.name = adapter_name(description.description);
        const auto memory = source.video_memory(ordinal).value_or(gpu_device::VideoMemory{});
        adapter.budgetBytes = memory.budget;
        // Usage above budget clamps to 0. For the processor source, budget is MemTotal and usage
        // is MemTotal minus MemAvailable, so this equals MemAvailable whenever MemAvailable is
        // below MemTotal.
        adapter.availableBytes = memory.budget >= memory.usage ? memory.budget - memory.usage : 0;
        // A trial device is created for every listed adapter on every enumeration.
        adapter.reason = support_reason(source.create_device(ordinal));
        adapter.luid = luid_text(description.luid_high, description.luid_low);
        adapter.vendor = description.vendor;
        adapter.dedicatedBytes = description.dedicated_bytes;
        adapter.supported = adapter.reason.empty();
        list.push_back(std::move(adapter));
    }
    assign_display_names(list);
    return list;
}

Result<std::vector<GpuAdapter>> enumerate_gpu_adapters() {
    return enumerate_gpu_adapters(gpu_device::cpu_adapter_source());
}

// Matches the enumeration ordinal, not the list position. The list is taken by value, so the match
// is moved out.
std::optional<GpuAdapter> select_adapter(std::vector<GpuAdapter> list, uint32_t device) {
    for (auto& adapter : list) {
        if (adapter.index == device) return std::move(adapter);
    }
    return std::nullopt;
}

json::Value gpu_adapter_to_json(const GpuAdapter& adapter) {
    json::Object object;
    object.emplace("index", adapter.index);
    object.emplace("name", adapter.name);
    object.emplace("displayName", adapter.displayName);
    object.emplace("luid", adapter.luid);
    object.emplace("vendor", adapter.vendor);
    object.emplace("dedicatedBytes", adapter.dedicatedBytes);
    object.emplace("budgetBytes", adapter.budgetBytes);
    object.emplace("availableBytes", adapter.availableBytes);
    object.emplace("supported", adapter.supported);
    object.emplace("reason", adapter.reason);
    return json::Value(std::move(object));
}

json::Value adapters_to_json(const std::vector<GpuAdapter>& list) {
    json::Array array;
    for (const auto& adapter : list) array.push_back(gpu_adapter_to_json(adapter));
    return json::Value(std::move(array));
}

}  // namespace veko
