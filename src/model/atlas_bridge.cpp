#include "model/atlas_bridge.hpp"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>

#include <xatlas.h>

#include "model/unwrap_memory.hpp"
#include "platform/allocator_policy.hpp"

namespace veko {
namespace {

// For tests: the allocations still to pass on the threads `injected_thread` names before every later one there
// fails; off while that is kNone.
std::atomic<AtlasThread> injected_thread{AtlasThread::kNone};
std::atomic<uint64_t> injected_passes{0};

bool injected_failure() {
    const AtlasThread where = injected_thread.load(std::memory_order_relaxed);
    if (where == AtlasThread::kNone || xatlas::InsideDirectSolve()) return false;
    const bool worker = xatlas::WorkerContext() != nullptr;
    const bool caller = !worker && MaterialUnwrap::current() != nullptr;
    if (!(where == AtlasThread::kWorker ? worker : caller)) return false;
    uint64_t left = injected_passes.load();
    while (left > 0) {
        if (injected_passes.compare_exchange_weak(left, left - 1)) return false;
    }
    return true;
}

// The library's code is not written to unwind, on its own threads or on the caller's: exhausted memory ends the
// process the way the worker's new-handler does (in an import, with the error event of the material being
// unwrapped), except inside a direct solve, which catches std::bad_alloc and falls back to its iterations.
void* checked_realloc(void* block, size_t size) {
    void* moved = injected_failure() ? nullptr : std::realloc(block, size);
    if (moved == nullptr && size > 0) {
        if (xatlas::InsideDirectSolve()) throw std::bad_alloc();
        platform::abort_out_of_memory();
    }
    return moved;
}

void free_block(void* block) { std::free(block); }

// The library prints warnings and assertion texts through a global handler that defaults to printf, which
// would put them between the event lines on standard output: it gets none. Its memory goes through
// checked_realloc.
void configure_library_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        xatlas::SetPrint(nullptr, false);
        xatlas::SetAlloc(checked_realloc, free_block);
    });
}

xatlas::ChartOptions chart_options() {
    xatlas::ChartOptions options;
    options.maxChartArea = 0.0f;
    options.maxBoundaryLength = 0.0f;
    options.normalDeviationWeight = 2.0f;
    options.roundnessWeight = 0.01f;
    options.straightnessWeight = 6.0f;
    options.normalSeamWeight = 4.0f;
    options.textureSeamWeight = 0.5f;
    options.maxCost = 2.0f;
    options.maxIterations = 1;
    return options;
}

xatlas::PackOptions pack_options() {
    xatlas::PackOptions options;
    options.bruteForce = false;  // random placement (this generation tries 4096 positions per chart)
    options.texelsPerUnit = 0.0f;
    options.resolution = 0;
    options.maxChartSize = 4096;
    options.blockAlign = false;
    options.bilinear = true;  // one more texel of room around every chart
    options.padding = 16;
    options.createImage = false;
    return options;
}

int32_t add_mesh_code(xatlas::AddMeshError::Enum error) {
    switch (error) {
        case xatlas::AddMeshError::IndexOutOfRange: return kAtlasMeshRejected + 1;
        case xatlas::AddMeshError::InvalidIndexCount: return kAtlasMeshRejected + 2;
        default: return kAtlasMeshRejected;
    }
}

int32_t unwrap(const float* positions, const uint32_t* indices, uint32_t vertexCount, uint32_t indexCount,
               float* outUvs, uint32_t* outWidth, uint32_t* outHeight, uint32_t threadCount) {
    // The atlas's worker threads serve the calling thread's unwrap: exhausted memory on them names its material.
    xatlas::Atlas* atlas = xatlas::Create(threadCount, MaterialUnwrap::current());
    if (atlas == nullptr) return kAtlasNotCreated;

    xatlas::MeshDecl mesh;
    mesh.vertexCount = vertexCount;
    mesh.vertexPositionData = positions;
    mesh.vertexPositionStride = 3 * sizeof(float);
    mesh.indexCount = indexCount;
    mesh.indexData = indices;
    mesh.indexOffset = 0;
    mesh.indexFormat = xatlas::IndexFormat::UInt32;
    const xatlas::AddMeshError::Enum added = xatlas::AddMesh(atlas, mesh);
    if (added != xatlas::AddMeshError::Success) {
        xatlas::Destroy(atlas);
        return add_mesh_code(added);
    }

    xatlas::Generate(atlas, chart_options(), xatlas::ParameterizeOptions(), pack_options());

    if (atlas->meshes == nullptr || atlas->meshCount != 1 || atlas->width == 0 || atlas->height == 0) {
        xatlas::Destroy(atlas);
        return kAtlasNoSingleMesh;
    }
    const size_t value_count = 2 * size_t{indexCount};
    for (size_t i = 0; i < value_count; ++i) outUvs[i] = std::numeric_limits<float>::quiet_NaN();
    const xatlas::Mesh& output = atlas->meshes[0];
    if (output.indexArray == nullptr || output.indexCount != indexCount) {
        xatlas::Destroy(atlas);
        return kAtlasIncomplete;
    }
    const float width = static_cast<float>(atlas->width);
    const float height = static_cast<float>(atlas->height);
    for (uint32_t i = 0; i < indexCount; ++i) {
        const uint32_t v = output.indexArray[i];
        if (v >= output.vertexCount || output.vertexArray[v].atlasIndex < 0) continue;
        outUvs[2 * size_t{i}] = output.vertexArray[v].uv[0] / width;
        outUvs[2 * size_t{i} + 1] = 1.0f - output.vertexArray[v].uv[1] / height;
    }
    if (outWidth != nullptr) *outWidth = atlas->width;
    if (outHeight != nullptr) *outHeight = atlas->height;
    xatlas::Destroy(atlas);

    for (size_t i = 0; i < value_count; ++i) {
        if (!std::isfinite(outUvs[i])) return kAtlasIncomplete;
    }
    return kAtlasOk;
}

}  // namespace

int32_t generate_atlas_uvs(const float* positions, const uint32_t* indices, uint32_t vertexCount, uint32_t indexCount,
                           float* outUvs, uint32_t* outWidth, uint32_t* outHeight, uint32_t threadCount) noexcept {
    if (positions == nullptr || indices == nullptr || outUvs == nullptr || vertexCount == 0 || indexCount == 0 ||
        indexCount % 3 != 0) {
        return kAtlasBadArguments;
    }
    try {
        configure_library_once();
        return unwrap(positions, indices, vertexCount, indexCount, outUvs, outWidth, outHeight, threadCount);
    } catch (const std::bad_alloc&) {
        return kAtlasOutOfMemory;
    } catch (...) {
        return kAtlasException;
    }
}

bool atlas_allocation_failure_recoverable() noexcept { return xatlas::InsideDirectSolve(); }

void fail_atlas_allocations(AtlasThread where, uint64_t passes) {
    injected_passes.store(passes);
    injected_thread.store(where);
}

}  // namespace veko
