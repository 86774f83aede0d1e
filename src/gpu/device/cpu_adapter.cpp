/*
 * Presents the processor as the single adapter of an AdapterSource, from /proc text read again on
 * each call. parse_cpu_identity and description_units turn /proc/cpuinfo into the adapter's name
 * and vendor, machine_memory turns /proc/meminfo into a budget and a usage, and create_device only
 * starts a scene-less Embree device to prove that it works.
 */
#include "gpu/device/cpu_adapter.hpp"

#include <fstream>
#include <sstream>

#include "gpu/device/ray_scene.hpp"
#include "platform/memory.hpp"
#include "support/utf8.hpp"

namespace veko::gpu_device {

namespace {

std::optional<std::string> read_text(const char* path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The value of the first "key : value" line of a /proc/cpuinfo text.
std::optional<std::string_view> cpuinfo_value(std::string_view cpuinfo, std::string_view key) {
    // Lines are walked one at a time. A last line with no newline still counts, and at = end + 1
    // passing the size ends the loop. On a multi-processor text the first processor's entry wins.
    size_t at = 0;
    while (at < cpuinfo.size()) {
        size_t end = cpuinfo.find('\n', at);
        if (end == std::string_view::npos) end = cpuinfo.size();
        const std::string_view line = cpuinfo.substr(at, end - at);
        at = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || trimmed(line.substr(0, colon)) != key) continue;
        return trimmed(line.substr(colon + 1));
    }
    return std::nullopt;
}

// The name as description units: UTF-16, at most 128 units.
std::u16string description_units(std::string_view text) {
    const std::string utf8 = utf8_lossy(text);  // well-formed from here on
    std::u16string units;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // Example: "é" is C3 A9. The lead 0xC3 gives extra 1, the mask 0x3F >> 1 keeps 0x03, and
        // (0x03 << 6) | 0x29 yields 0xE9.
        const size_t extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t code = extra == 0 ? lead : lead & (0x3Fu >> extra);
        for (size_t k = 1; k <= extra; ++k) code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        i += extra + 1;
        // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which
        // gives 0xD83D and 0xDE00.
        if (code >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
    }
    // The cut counts units, not characters, so a pair at the limit can lose its low half;
    // adapter_name then shows U+FFFD.
    if (units.size() > 128) units.resize(128);
    return units;
}

std::optional<VideoMemory> machine_memory() {
    const auto meminfo = read_text("/proc/meminfo");
    if (!meminfo) return std::nullopt;
    const auto total = platform::parse_meminfo_bytes(*meminfo, "MemTotal");
    const auto available = platform::parse_meminfo_bytes(*meminfo, "MemAvailable");
    if (!total || !available) return std::nullopt;
    // Budget is the total and usage is what is not available, clamped at zero: 16 GiB total with
    // 10 GiB available gives a usage of 6 GiB.
    return VideoMemory{*total, *available < *total ? *total - *available : 0};
}

}  // namespace

CpuIdentity parse_cpu_identity(std::string_view cpuinfo) {
    CpuIdentity identity;
    const auto model = cpuinfo_value(cpuinfo, "model name");
    // An absent or empty model name falls back to "CPU". An unknown or missing vendor_id leaves
    // vendor at 0.
    identity.model_name = model && !model->empty() ? std::string(*model) : "CPU";
    const auto maker = cpuinfo_value(cpuinfo, "vendor_id");
    if (maker == "GenuineIntel") identity.vendor = 0x8086;
    if (maker == "AuthenticAMD") identity.vendor = 0x1022;
    return identity;
}

AdapterSource cpu_adapter_source() {
    AdapterSource source;
    source.open_factory = []() -> std::optional<PlatformError> { return std::nullopt; };
    // Only ordinal 0 exists, so enumeration stops after one adapter.
    source.has_adapter = [](uint32_t ordinal) { return ordinal == 0; };
    source.describe = [](uint32_t) -> Outcome<AdapterDescription> {
        // An unreadable /proc/cpuinfo is parsed as empty text, which gives the name "CPU" and
        // vendor 0.
        const CpuIdentity identity = parse_cpu_identity(read_text("/proc/cpuinfo").value_or(""));
        AdapterDescription description;
        description.description = description_units(identity.model_name);
        description.vendor = identity.vendor;
        description.dedicated_bytes = machine_memory().value_or(VideoMemory{}).budget;
        description.luid_low = kCpuAdapterLuidLow;
        return description;
    };
    source.video_memory = [](uint32_t) { return machine_memory(); };
    source.create_device = [](uint32_t) -> Outcome<DeviceFeatures> {
        // The device is released when `device` leaves scope. The tier and shader model returned
        // below equal the values gpu_adapter.cpp requires, so the adapter is listed as supported.
        auto device = create_ray_device();
        if (const auto* error = std::get_if<PlatformError>(&device)) return *error;
        // Every ray query the kernel uses is available on the processor.
        return DeviceFeatures{11, 0x65};
    };
    return source;
}

}  // namespace veko::gpu_device
