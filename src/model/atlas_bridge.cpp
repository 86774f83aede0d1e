#include "model/atlas_bridge.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>

#include <xatlas.h>

#include "platform/allocator_policy.hpp"

namespace veko {
namespace {

// Set on the thread inside generate_atlas_uvs: an allocation failure there becomes std::bad_alloc, which the
// bridge turns into its out-of-memory code. The library's own worker threads cannot unwind into the bridge,
// so there exhausted memory ends the process the way the worker's new-handler does, except inside a direct
// solve, which catches the exception and falls back to its iterations.
thread_local bool t_inside_bridge = false;

void* checked_realloc(void* block, size_t size) {
    void* moved = std::realloc(block, size);
    if (moved == nullptr && size > 0) {
        if (t_inside_bridge || xatlas::InsideDirectSolve()) throw std::bad_alloc();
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
    xatlas::Atlas* atlas = xatlas::Create(threadCount);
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
    struct InsideBridge {
        InsideBridge() { t_inside_bridge = true; }
        ~InsideBridge() { t_inside_bridge = false; }
    };
    try {
        configure_library_once();
        InsideBridge inside;
        return unwrap(positions, indices, vertexCount, indexCount, outUvs, outWidth, outHeight, threadCount);
    } catch (const std::bad_alloc&) {
        return kAtlasOutOfMemory;
    } catch (...) {
        return kAtlasException;
    }
}

bool atlas_allocation_failure_recoverable() noexcept { return xatlas::InsideDirectSolve(); }

}  // namespace veko
