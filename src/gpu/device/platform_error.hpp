#pragma once
// Failures of the ray-query device, in the shape of graphics-driver result codes: a 32-bit code and the
// system's message for it.

#include <cstdint>
#include <string>
#include <variant>

namespace veko::gpu_device {

struct PlatformError {
    uint32_t code = 0;
    std::string message;  // may be empty
};

// A value of the device, or the error of the call that should have produced it.
template <class T>
using Outcome = std::variant<T, PlatformError>;

// "{message} (0x{code, 8 upper-case hex digits})" with trailing blanks and line breaks of the message
// removed; "0x{code}" alone when there is no message.
std::string platform_error_text(const PlatformError& error);

}  // namespace veko::gpu_device
