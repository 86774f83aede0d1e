/*
 * Renders a PlatformError as one line of text, with the trimmed message first and the hex code
 * after it.
 */
#include "gpu/device/platform_error.hpp"

#include <cstdio>

namespace veko::gpu_device {

std::string platform_error_text(const PlatformError& error) {
    char code[16];
    // Eight hex digits after "0x" fit the 16-byte buffer: code 0x8007000E prints as "0x8007000E".
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(error.code));
    std::string message = error.message;
    while (!message.empty() && (message.back() == ' ' || message.back() == '\t' || message.back() == '\r' ||
                                message.back() == '\n')) {
        message.pop_back();
    }
    if (message.empty()) return code;
    return message + " (" + code + ")";
}

}  // namespace veko::gpu_device
