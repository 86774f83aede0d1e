#pragma once
// The bridge to Intel Open Image Denoise, loaded at run time from the job's denoiser folder.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/dynamic_library.hpp"
#include "support/result.hpp"

namespace veko {

// The file that the denoiser folder must hold.
inline constexpr const char* kDenoiserFileName = "libOpenImageDenoise.so";

// The loaded denoiser, owned by the bake job. The library is loaded by its full path, so the process's
// working directory is never changed. Destroying the value unloads the library (release_denoiser).
struct DenoiserLibrary {
    platform::DynamicLibrary library;
};

// The oidnGetDeviceError entry point: device (may be null), address of a message pointer → error code.
using DenoiserErrorFn = int (*)(void* device, const char** message);

// Loads "libOpenImageDenoise.so" from `dir`.
Result<DenoiserLibrary> load_denoiser(const std::string& dir);

// Unloads the library.
void release_denoiser(DenoiserLibrary library);

// Denoises a single-channel map in place through the "RT" filter on the CPU device. `values` holds up to
// width × height entries, row-major; missing pixels count as 0 and are not written back. On failure the
// values are unchanged.
Status denoise_scalar_map(const DenoiserLibrary& library, std::span<float> values, uint32_t width, uint32_t height);

// "{message}（OIDN 错误码 {code}）" when the device reports an error, else none.
std::optional<std::string> check_denoiser_error(DenoiserErrorFn get_error, void* device);

// The prefix alone when the device reports no error, else "{prefix}：{detail}".
std::string describe_denoiser_failure(DenoiserErrorFn get_error, void* device, const std::string& prefix);

// "降噪组件不完整：{lookup error}".
std::string describe_incomplete_denoiser(const std::string& lookup_error);

}  // namespace veko
