// A tiny library with the denoiser's C interface. Its "RT" filter is a 3×3 box blur of the colour image
// (edges clamped); channels 1 and 2 of the output are written as -1 so a caller that reads them is caught.
// FAKE_DENOISER_FAIL names one step to fail: new_device, new_device_silent, commit_device,
// commit_device_no_message, new_filter, new_filter_silent, commit_filter, execute.
// The filter also fails its commit when the arguments differ from the ones the worker must pass.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Holds the latest error code and message; oidnGetDeviceError reads both and clears them.
struct Device {
    int error = 0;
    const char* message = nullptr;
};

// argumentsOk turns false on any argument other than the expected ones; boolsSet counts
// oidnSetFilterBool calls, and commit requires exactly 2.
struct Filter {
    Device* device = nullptr;
    float* color = nullptr;
    float* output = nullptr;
    size_t width = 0;
    size_t height = 0;
    bool argumentsOk = true;
    int boolsSet = 0;
};

// The error store used when no device exists, as when oidnNewDevice fails.
int g_error = 0;
const char* g_message = nullptr;

// The environment is read on every call, so a value set or cleared by the test takes effect
// without reloading the library.
bool failing(const char* step) {
    const char* mode = std::getenv("FAKE_DENOISER_FAIL");
    return mode != nullptr && std::strcmp(mode, step) == 0;
}

void set_error(Device* device, int code, const char* message) {
    if (device != nullptr) {
        device->error = code;
        device->message = message;
    } else {
        g_error = code;
        g_message = message;
    }
}

}  // namespace

extern "C" {

void* oidnNewDevice(int type) {
    if (failing("new_device")) {
        set_error(nullptr, 1, "no device of this type");
        return nullptr;
    }
    // The silent failure and any device type other than 1 return null without leaving an error
    // code.
    if (failing("new_device_silent") || type != 1) return nullptr;
    return new Device();
}

void oidnCommitDevice(void* device) {
    if (failing("commit_device")) set_error(static_cast<Device*>(device), 5, "unsupported hardware");
    if (failing("commit_device_no_message")) set_error(static_cast<Device*>(device), 7, nullptr);
}

void oidnReleaseDevice(void* device) { delete static_cast<Device*>(device); }

// A null device reads the global store; a second call returns 0 because the first one cleared the
// code.
int oidnGetDeviceError(void* device, const char** message) {
    int* code = device != nullptr ? &static_cast<Device*>(device)->error : &g_error;
    const char** text = device != nullptr ? &static_cast<Device*>(device)->message : &g_message;
    const int out = *code;
    if (message != nullptr) *message = *text;
    *code = 0;
    *text = nullptr;
    return out;
}

// A filter type other than "RT" still yields a filter but marks its arguments wrong, so commit
// reports code 99.
void* oidnNewFilter(void* device, const char* type) {
    if (failing("new_filter")) {
        set_error(static_cast<Device*>(device), 2, "filter type unknown");
        return nullptr;
    }
    if (failing("new_filter_silent")) return nullptr;
    auto* filter = new Filter();
    filter->device = static_cast<Device*>(device);
    filter->argumentsOk = std::strcmp(type, "RT") == 0;
    return filter;
}

void oidnSetSharedFilterImage(void* handle, const char* name, void* pointer, int format, size_t width, size_t height,
                              size_t byte_offset, size_t pixel_stride, size_t row_stride) {
    auto* filter = static_cast<Filter*>(handle);
    // Each call overwrites width and height, so the last image set decides the size the blur uses.
    if (format != 3 || byte_offset != 0 || pixel_stride != 0 || row_stride != 0) filter->argumentsOk = false;
    filter->width = width;
    filter->height = height;
    if (std::strcmp(name, "color") == 0) {
        filter->color = static_cast<float*>(pointer);
    } else if (std::strcmp(name, "output") == 0) {
        filter->output = static_cast<float*>(pointer);
    } else {
        filter->argumentsOk = false;
    }
}

#ifndef FAKE_DENOISER_WITHOUT_FILTER_BOOL
void oidnSetFilterBool(void* handle, const char* name, bool value) {
    auto* filter = static_cast<Filter*>(handle);
    const bool known = std::strcmp(name, "srgb") == 0 || std::strcmp(name, "hdr") == 0;
    // Only "srgb" and "hdr" set to false are accepted.
    if (!known || value) filter->argumentsOk = false;
    ++filter->boolsSet;
}
#endif

// The argument check runs after the scripted fault, so wrong arguments replace code 3 with 99.
void oidnCommitFilter(void* handle) {
    auto* filter = static_cast<Filter*>(handle);
    if (failing("commit_filter")) set_error(filter->device, 3, "image size mismatch");
    if (!filter->argumentsOk || filter->boolsSet != 2 || filter->color == nullptr || filter->output == nullptr) {
        set_error(filter->device, 99, "unexpected filter arguments");
    }
}

void oidnExecuteFilter(void* handle) {
    auto* filter = static_cast<Filter*>(handle);
    // Returning before the loop leaves the output image unwritten.
    if (failing("execute")) {
        set_error(filter->device, 4, "out of memory \xff");
        return;
    }
    // Signed types let y + dy reach −1 before the clamp; on a 3×3 image, pixel (0,0) is counted
    // four times at corner (0,0).
    const long w = static_cast<long>(filter->width);
    const long h = static_cast<long>(filter->height);
    for (long y = 0; y < h; ++y) {
        for (long x = 0; x < w; ++x) {
            float sum = 0.0f;
            for (long dy = -1; dy <= 1; ++dy) {
                for (long dx = -1; dx <= 1; ++dx) {
                    const long yy = y + dy < 0 ? 0 : (y + dy >= h ? h - 1 : y + dy);
                    const long xx = x + dx < 0 ? 0 : (x + dx >= w ? w - 1 : x + dx);
                    // Both images hold 3 floats per pixel, and only channel 0 of the colour image
                    // is read.
                    sum += filter->color[(yy * w + xx) * 3];
                }
            }
            float* out = filter->output + (y * w + x) * 3;
            out[0] = sum / 9.0f;
            // Writes −1 to channels 1 and 2, so a caller that copied them back would be caught.
            out[1] = -1.0f;
            out[2] = -1.0f;
        }
    }
}

void oidnReleaseFilter(void* handle) { delete static_cast<Filter*>(handle); }

}  // extern "C"
