#pragma once
// The one door to the xatlas library: a plain function that unwraps one indexed triangle mesh into a single
// atlas and answers with a status code. No exception leaves it.

#include <cstdint>

namespace veko {

inline constexpr int32_t kAtlasOk = 0;                 // every corner has a finite UV
inline constexpr int32_t kAtlasBadArguments = -1;
inline constexpr int32_t kAtlasNotCreated = -2;
inline constexpr int32_t kAtlasNoSingleMesh = -3;      // not exactly one output mesh, or an empty atlas
inline constexpr int32_t kAtlasIncomplete = -4;        // output index count differs, or a corner without a UV
inline constexpr int32_t kAtlasOutOfMemory = -5;       // std::bad_alloc reached the bridge (see below)
inline constexpr int32_t kAtlasException = -6;
inline constexpr int32_t kAtlasMeshRejected = 10;      // plus the reason: 11 index out of range, 12 bad index count

// positions: three floats per vertex; indices: three per triangle; outUvs: two floats per index, (u, v) in
// [0, 1] with v growing upward. outWidth and outHeight (may be null) receive the atlas size in texels.
// threadCount: the threads the library may run for this mesh, the calling thread included; 0 means as many as
// the CPUs the process may use. The UVs do not depend on it.
int32_t generate_atlas_uvs(const float* positions, const uint32_t* indices, uint32_t vertexCount, uint32_t indexCount,
                           float* outUvs, uint32_t* outWidth, uint32_t* outHeight, uint32_t threadCount = 0) noexcept;

// Exhausted memory inside the library does not come back as kAtlasOutOfMemory: the library cannot unwind, so its
// own allocations, and operator new under the worker's new-handler, end the process on the thread that ran out
// (platform::abort_out_of_memory; in an import, model/unwrap_memory.hpp). The code remains for a std::bad_alloc
// that reaches the bridge in a process without that new-handler.

// True on a thread that runs one of the library's direct solves of a large chart: an allocation that fails
// there may throw std::bad_alloc, which the solve catches to fall back to its iterations. False elsewhere,
// the library's worker threads and the calling thread included, where a failed allocation cannot unwind.
bool atlas_allocation_failure_recoverable() noexcept;

// The threads of a material's unwrap (model/unwrap_memory.hpp): the one that calls generate_atlas_uvs, or the
// library's own workers.
enum class AtlasThread { kNone, kCaller, kWorker };

// For tests: after `passes` more allocations of the library on threads of that kind (direct solves apart), every
// one there fails as if the system had no memory. kNone switches it off.
void fail_atlas_allocations(AtlasThread where, uint64_t passes);

}  // namespace veko
