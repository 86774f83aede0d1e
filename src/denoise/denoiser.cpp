/*
 * Drives the runtime-loaded denoiser: load_denoiser finds and opens the library file, and
 * denoise_scalar_map looks up its entry points, creates and commits a CPU device, builds an "RT"
 * filter over a three-channel copy of the map, runs it and copies one channel back. Every device
 * or filter it creates is released before it returns, whether it succeeds or fails after creating
 * them. Errors are read from the device after each step and turned into messages by
 * check_denoiser_error and describe_denoiser_failure.
 */
#include "denoise/denoiser.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include "support/path_text.hpp"
#include "support/utf8.hpp"

namespace veko {
namespace {

// Constants of the published interface.
constexpr int kCpuDevice = 1;
constexpr int kFormatFloat3 = 3;

using NewDeviceFn = void* (*)(int type);
using CommitDeviceFn = void (*)(void* device);
using NewFilterFn = void* (*)(void* device, const char* type);
using SetSharedFilterImageFn = void (*)(void* filter, const char* name, void* pointer, int format, size_t width,
                                        size_t height, size_t byte_offset, size_t pixel_stride, size_t row_stride);
using SetFilterBoolFn = void (*)(void* filter, const char* name, bool value);
using FilterFn = void (*)(void* filter);
using ReleaseDeviceFn = void (*)(void* device);

// The ten entry points, looked up afresh for every denoise.
struct EntryPoints {
    NewDeviceFn newDevice;
    CommitDeviceFn commitDevice;
    NewFilterFn newFilter;
    SetSharedFilterImageFn setSharedFilterImage;
    SetFilterBoolFn setFilterBool;
    FilterFn commitFilter;
    FilterFn executeFilter;
    FilterFn releaseFilter;
    ReleaseDeviceFn releaseDevice;
    DenoiserErrorFn getDeviceError;
};

template <class Fn>
Status look_up(const platform::DynamicLibrary& library, const char* name, Fn& out) {
    auto address = library.symbol(name);
    if (!address) return fail(describe_incomplete_denoiser(address.error()));
    out = reinterpret_cast<Fn>(*address);
    return {};
}

Result<EntryPoints> look_up_entry_points(const platform::DynamicLibrary& library) {
    EntryPoints e{};
    // The braced list calls all ten lookups left to right before the loop runs, so the error
    // returned is that of the first missing name in this order.
    for (Status s : {look_up(library, "oidnNewDevice", e.newDevice),
                     look_up(library, "oidnCommitDevice", e.commitDevice),
                     look_up(library, "oidnNewFilter", e.newFilter),
                     look_up(library, "oidnSetSharedFilterImage", e.setSharedFilterImage),
                     look_up(library, "oidnSetFilterBool", e.setFilterBool),
                     look_up(library, "oidnCommitFilter", e.commitFilter),
                     look_up(library, "oidnExecuteFilter", e.executeFilter),
                     look_up(library, "oidnReleaseFilter", e.releaseFilter),
                     look_up(library, "oidnReleaseDevice", e.releaseDevice),
                     look_up(library, "oidnGetDeviceError", e.getDeviceError)}) {
        if (!s) return s.failure();
    }
    return e;
}

}  // namespace

std::optional<std::string> check_denoiser_error(DenoiserErrorFn get_error, void* device) {
    const char* message = nullptr;
    // Code 0 means no error; otherwise a null message gets a fixed detail text and any other
    // message goes through utf8_lossy.
    const int code = get_error(device, &message);
    if (code == 0) return std::nullopt;
    const std::string detail = message != nullptr ? utf8_lossy(message) : std::string("未提供错误详情");
    return detail + "（OIDN 错误码 " + std::to_string(code) + "）";
}

std::string describe_denoiser_failure(DenoiserErrorFn get_error, void* device, const std::string& prefix) {
    auto detail = check_denoiser_error(get_error, device);
    if (!detail) return prefix;
    return prefix + "：" + *detail;
}

std::string describe_incomplete_denoiser(const std::string& lookup_error) {
    return "降噪组件不完整：" + lookup_error;
}

Result<DenoiserLibrary> load_denoiser(const std::string& dir) {
    // The folder's text with the file name after a separator, also when the folder is empty.
    const std::string path = dir.empty() ? std::string("/") + kDenoiserFileName : join_path(dir, kDenoiserFileName);
    std::error_code ec;
    // The text is checked for a NUL byte before it reaches the filesystem, and an error from the
    // file check counts the same as a missing file.
    if (has_nul_byte(path) || !std::filesystem::is_regular_file(path, ec)) return fail("降噪组件不存在：" + utf8_lossy(path));
    auto library = platform::DynamicLibrary::open(path);
    if (!library) return fail("无法加载降噪组件：" + library.error());
    return DenoiserLibrary{std::move(*library)};
}

// The library is moved into the parameter, which is destroyed at the end of the call and so
// unloads it.
void release_denoiser(DenoiserLibrary library) { (void)std::move(library); }

Status denoise_scalar_map(const DenoiserLibrary& library, std::span<float> values, uint32_t width, uint32_t height) {
    auto entry = look_up_entry_points(library.library);
    if (!entry) return entry.failure();
    const EntryPoints& e = *entry;

    void* device = e.newDevice(kCpuDevice);
    // With no device, the error is asked for with a null device.
    if (device == nullptr) return fail(describe_denoiser_failure(e.getDeviceError, nullptr, "降噪组件初始化失败"));
    e.commitDevice(device);
    if (auto detail = check_denoiser_error(e.getDeviceError, device)) {
        e.releaseDevice(device);
        return fail("降噪设备初始化失败：" + *detail);
    }

    // E.g. a 2 × 2 map with 3 values: pixels is 4, count 3, and the fourth pixel enters the filter
    // as 0 and is never copied back.
    const size_t pixels = size_t{width} * height;
    const size_t count = values.size() < pixels ? values.size() : pixels;
    std::vector<float> color(pixels * 3, 0.0f);
    std::vector<float> output(pixels * 3, 0.0f);
    // The grey value is copied into all three channels because the filter takes a three-float
    // colour image.
    for (size_t j = 0; j < count; ++j) {
        color[j * 3] = values[j];
        color[j * 3 + 1] = values[j];
        color[j * 3 + 2] = values[j];
    }

    void* filter = e.newFilter(device, "RT");
    if (filter == nullptr) {
        // The message is built before the device is released because the error is read from that
        // device.
        std::string message = describe_denoiser_failure(e.getDeviceError, device, "无法创建 AI 降噪滤镜");
        e.releaseDevice(device);
        return fail(std::move(message));
    }
    const auto release_both = [&] {
        e.releaseFilter(filter);
        e.releaseDevice(device);
    };
    // Offset and strides 0 mean tightly packed rows of three floats.
    e.setSharedFilterImage(filter, "color", color.data(), kFormatFloat3, width, height, 0, 0, 0);
    e.setSharedFilterImage(filter, "output", output.data(), kFormatFloat3, width, height, 0, 0, 0);
    e.setFilterBool(filter, "srgb", false);
    e.setFilterBool(filter, "hdr", false);
    e.commitFilter(filter);
    if (auto detail = check_denoiser_error(e.getDeviceError, device)) {
        release_both();
        return fail("AI 降噪滤镜初始化失败：" + *detail);
    }
    e.executeFilter(filter);
    if (auto detail = check_denoiser_error(e.getDeviceError, device)) {
        release_both();
        return fail("AI 降噪执行出错：" + *detail);
    }
    release_both();
    // Only the first output channel is written back, after execute reported no error.
    for (size_t j = 0; j < count; ++j) values[j] = output[j * 3];
    return {};
}

}  // namespace veko
