/*
 * Finds a "key:" line in /proc/meminfo text and turns its figure into bytes.
 * available_physical_memory reads the whole file into a string and hands it to
 * parse_mem_available, which is parse_meminfo_bytes with the key MemAvailable. A missing line, an
 * unparsable number or a unit other than kB gives no value, and the reader turns that into a
 * failure with its own message.
 */
#include "platform/memory.hpp"

#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace veko::platform {

std::optional<uint64_t> parse_mem_available(std::string_view meminfo) {
    return parse_meminfo_bytes(meminfo, "MemAvailable");
}

std::optional<uint64_t> parse_meminfo_bytes(std::string_view meminfo, std::string_view key) {
    size_t at = 0;
    while (at < meminfo.size()) {
        // A last line without a line feed ends at the text's end, so `at` passes the size and the
        // loop stops after it.
        size_t end = meminfo.find('\n', at);
        if (end == std::string_view::npos) end = meminfo.size();
        std::string_view line = meminfo.substr(at, end - at);
        at = end + 1;
        // The key must be followed directly by a colon, so a key that is only the first part of a
        // longer name, such as "Mem" on a "MemTotal:" line, does not match.
        if (!line.starts_with(key) || line.substr(key.size()).substr(0, 1) != ":") continue;
        line.remove_prefix(key.size() + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        uint64_t value = 0;
        const auto [rest, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (ec != std::errc()) return std::nullopt;
        // unit is what follows the digits: " kB" in "MemAvailable:   123 kB", trimmed to "kB",
        // makes 123 * 1024 = 125952 bytes.
        std::string_view unit(rest, static_cast<size_t>(line.data() + line.size() - rest));
        while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
        while (!unit.empty() && (unit.back() == ' ' || unit.back() == '\r')) unit.remove_suffix(1);
        // A bare number with no unit is taken as bytes already.
        if (unit.empty()) return value;
        if (unit != "kB") return std::nullopt;
        // A kB figure whose byte count would not fit in 64 bits saturates at the largest value
        // instead of wrapping.
        if (value > std::numeric_limits<uint64_t>::max() / 1024) return std::numeric_limits<uint64_t>::max();
        return value * 1024;
    }
    return std::nullopt;
}

Result<uint64_t> available_physical_memory() {
    std::ifstream file("/proc/meminfo");
    if (!file) return fail("/proc/meminfo cannot be read");
    std::ostringstream text;
    text << file.rdbuf();
    const auto bytes = parse_mem_available(text.str());
    if (!bytes) return fail("/proc/meminfo has no MemAvailable line");
    return *bytes;
}

}  // namespace veko::platform
