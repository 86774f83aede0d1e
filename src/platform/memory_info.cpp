/*
 * Reads MemAvailable from /proc/meminfo line by line through stdio and returns it in bytes, taking
 * the figure as KiB. It fails with the system's text when the file does not open, and with a
 * message when the line is absent, its number is unreadable or the byte count would not fit in 64
 * bits.
 */
#include "platform/memory_info.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "support/os_error.hpp"

namespace veko::platform {

Result<uint64_t> available_physical_memory() {
    // The "e" mode flag opens the file with close-on-exec.
    std::FILE* file = std::fopen("/proc/meminfo", "re");
    if (file == nullptr) return fail(last_os_error_text());
    char line[256];
    constexpr std::string_view kKey = "MemAvailable:";
    while (std::fgets(line, sizeof line, file) != nullptr) {
        std::string_view text(line);
        // Only the number after the key is read; any unit after it is not checked.
        if (text.substr(0, kKey.size()) != kKey) continue;
        text.remove_prefix(kKey.size());
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        uint64_t kib = 0;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), kib);
        std::fclose(file);
        if (parsed.ec != std::errc() || kib > UINT64_MAX / 1024) return fail("/proc/meminfo: unreadable MemAvailable");
        return kib * 1024;
    }
    std::fclose(file);
    return fail("/proc/meminfo: no MemAvailable line");
}

}  // namespace veko::platform
