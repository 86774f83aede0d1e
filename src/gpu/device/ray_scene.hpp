#pragma once
// The ray-query device proper: an Embree device with one triangle scene, and a memory monitor that
// counts the bytes the device holds.

#include <cstdint>
#include <memory>
#include <span>

#include <embree3/rtcore.h>

#include "gpu/device/platform_error.hpp"
#include "model/model.hpp"

namespace veko::gpu_device {

// Bytes held by one device, updated by Embree's memory monitor from its build threads.
struct DeviceMemory;

// A device without a scene: what the adapter list creates to see that the device works.
Outcome<std::shared_ptr<RTCDeviceTy>> create_ray_device();

class RayScene {
public:
    // The scene over a non-indexed triangle soup (three consecutive positions per triangle; triangle k
    // is primitive k). Queries may pass a filter of candidate hits.
    static Outcome<RayScene> build(std::span<const Vec3> positions);

    RTCScene scene() const { return scene_.get(); }
    // Most bytes the device has held at once since it was created.
    uint64_t peak_bytes() const;

    // Rough sizes of the structure a build over `triangles` triangles makes and of its build's working
    // memory, known before anything is allocated.
    static uint64_t structure_bytes_estimate(uint64_t triangles);
    static uint64_t scratch_bytes_estimate(uint64_t triangles);

private:
    std::shared_ptr<DeviceMemory> memory_;
    std::shared_ptr<RTCDeviceTy> device_;
    std::shared_ptr<RTCSceneTy> scene_;
};

}  // namespace veko::gpu_device
