/*
 * Starts Embree devices and builds one triangle scene per device, turning each Embree failure into
 * a PlatformError with a driver-style code. A DeviceMemory block is the user pointer of two
 * callbacks: one stores the latest error text and the other keeps running and peak byte counts.
 * RayScene owns counters, device and scene through shared pointers, so copies share them, and
 * reverse declaration order destroys the scene, then the device, then the counters.
 */
#include "gpu/device/ray_scene.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

namespace veko::gpu_device {

// Shared between Embree's build threads and the caller. The counts are atomic, and last_error is
// read and written only under error_lock.
struct DeviceMemory {
    std::atomic<int64_t> current{0};
    std::atomic<int64_t> peak{0};
    std::mutex error_lock;
    std::string last_error;  // the text of the device's last error report
};

namespace {

// Embree's error codes as the graphics drivers' result codes that mean the same.
uint32_t result_code(RTCError error) {
    switch (error) {
        case RTC_ERROR_INVALID_ARGUMENT: return 0x80070057u;   // E_INVALIDARG
        case RTC_ERROR_INVALID_OPERATION: return 0x887A0001u;  // DXGI_ERROR_INVALID_CALL
        case RTC_ERROR_OUT_OF_MEMORY: return 0x8007000Eu;      // E_OUTOFMEMORY
        case RTC_ERROR_UNSUPPORTED_CPU: return 0x887A0004u;    // DXGI_ERROR_UNSUPPORTED
        case RTC_ERROR_CANCELLED: return 0x80004004u;          // E_ABORT
        default: return 0x80004005u;                           // E_FAIL
    }
}

const char* error_name(RTCError error) {
    switch (error) {
        case RTC_ERROR_INVALID_ARGUMENT: return "invalid argument";
        case RTC_ERROR_INVALID_OPERATION: return "invalid operation";
        case RTC_ERROR_OUT_OF_MEMORY: return "out of memory";
        case RTC_ERROR_UNSUPPORTED_CPU: return "unsupported CPU";
        case RTC_ERROR_CANCELLED: return "cancelled";
        default: return "unknown error";
    }
}

// With RTC_ERROR_NONE the code is read from the device, which is null after a failed rtcNewDevice.
// Text stored by the callback is preferred; without it, an out-of-memory error becomes code
// 0x8007000E with the message "Embree: out of memory".
PlatformError device_error(RTCDevice device, DeviceMemory* memory, RTCError error = RTC_ERROR_NONE) {
    if (error == RTC_ERROR_NONE) error = rtcGetDeviceError(device);
    std::string text;
    if (memory != nullptr) {
        std::lock_guard lock(memory->error_lock);
        text = memory->last_error;
    }
    if (text.empty()) text = error_name(error);
    return PlatformError{result_code(error), "Embree: " + text};
}

// Each report overwrites the one before it. A null text is stored as empty, which device_error
// then replaces with the error's name.
void record_error(void* user, RTCError, const char* text) {
    auto* memory = static_cast<DeviceMemory*>(user);
    std::lock_guard lock(memory->error_lock);
    memory->last_error = text != nullptr ? text : "";
}

// bytes is negative when memory is freed. fetch_add returns the old count, hence the added bytes.
// A failed compare_exchange_weak reloads seen, so the loop can only raise peak: current 100 plus
// 50 gives 150, lifting a peak of 120 to 150. Returning true lets each allocation go ahead.
bool monitor_memory(void* user, ssize_t bytes, bool) {
    auto* memory = static_cast<DeviceMemory*>(user);
    const int64_t now = memory->current.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    int64_t seen = memory->peak.load(std::memory_order_relaxed);
    while (now > seen && !memory->peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    return true;
}

void release_device(RTCDevice device) {
    if (device != nullptr) rtcReleaseDevice(device);
}

void release_scene(RTCScene scene) {
    if (scene != nullptr) rtcReleaseScene(scene);
}

}  // namespace

Outcome<std::shared_ptr<RTCDeviceTy>> create_ray_device() {
    RTCDevice device = rtcNewDevice(nullptr);
    if (device == nullptr) return device_error(nullptr, nullptr);
    return std::shared_ptr<RTCDeviceTy>(device, release_device);
}

Outcome<RayScene> RayScene::build(std::span<const Vec3> positions) {
    RayScene built;
    built.memory_ = std::make_shared<DeviceMemory>();
    DeviceMemory* memory = built.memory_.get();
    // The device is owned before any later step can fail, so each early return releases it.
    RTCDevice device = rtcNewDevice(nullptr);
    if (device == nullptr) return device_error(nullptr, nullptr);
    built.device_ = std::shared_ptr<RTCDeviceTy>(device, release_device);
    // The callbacks are installed before any geometry exists, so the build's errors and
    // allocations reach the counters.
    rtcSetDeviceErrorFunction(device, record_error, memory);
    rtcSetDeviceMemoryMonitorFunction(device, monitor_memory, memory);

    // Positions past a multiple of three are copied but never indexed: 10 positions give 3
    // triangles and 9 indices.
    const size_t triangles = positions.size() / 3;
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    if (geometry == nullptr) return device_error(device, memory);
    // Embree reads vertices with 16-byte loads: its own buffer carries the padding it needs.
    auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0,
                                                                 RTC_FORMAT_FLOAT3, sizeof(Vec3), positions.size()));
    auto* indices = static_cast<uint32_t*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0,
                                                                   RTC_FORMAT_UINT3, 3 * sizeof(uint32_t), triangles));
    if (vertices == nullptr || indices == nullptr) {
        rtcReleaseGeometry(geometry);
        return device_error(device, memory);
    }
    std::copy_n(positions.data()->data(), positions.size() * 3, vertices);
    // Identity indices make triangle k use positions 3k to 3k+2 and give it primitive id k, the
    // number triangle_objects is indexed by.
    for (size_t k = 0; k < triangles * 3; ++k) indices[k] = static_cast<uint32_t>(k);
    rtcCommitGeometry(geometry);

    RTCScene scene = rtcNewScene(device);
    if (scene == nullptr) {
        rtcReleaseGeometry(geometry);
        return device_error(device, memory);
    }
    built.scene_ = std::shared_ptr<RTCSceneTy>(scene, release_scene);
    // Robust traversal keeps the mesh watertight: a ray through a shared edge meets one of its triangles.
    // Every scene accepts a per-query filter: own-object queries run on any context.
    rtcSetSceneFlags(scene, static_cast<RTCSceneFlags>(RTC_SCENE_FLAG_ROBUST | RTC_SCENE_FLAG_CONTEXT_FILTER_FUNCTION));
    rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_MEDIUM);
    rtcAttachGeometry(scene, geometry);
    // After attaching, the scene holds its own reference, so dropping this one does not free the
    // geometry.
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);
    // rtcCommitScene returns nothing, so the device's error state is checked once, after the whole
    // build.
    const RTCError error = rtcGetDeviceError(device);
    if (error != RTC_ERROR_NONE) return device_error(device, memory, error);
    return built;
}

// A default-built RayScene has no counters and reports 0.
uint64_t RayScene::peak_bytes() const {
    const int64_t peak = memory_ ? memory_->peak.load(std::memory_order_relaxed) : 0;
    return peak > 0 ? static_cast<uint64_t>(peak) : 0;
}

// A BVH4 over triangle4 leaves: about one 64-byte leaf record per triangle plus nodes and references.
uint64_t RayScene::structure_bytes_estimate(uint64_t triangles) { return triangles * 96 + 4096; }

// The build's primitive references (32 bytes) twice over, plus the vertex and index copies the device keeps.
uint64_t RayScene::scratch_bytes_estimate(uint64_t triangles) { return triangles * 64 + triangles * 48 + 4096; }

}  // namespace veko::gpu_device
