#pragma once
// Automatic unwrapping of one material in two halves: computing the new UV set reads the model only, so
// several materials can be computed at once; storing it changes the model and happens in material order.

#include <cstdint>
#include <vector>

#include "model/model.hpp"
#include "support/result.hpp"

namespace veko {

// A material's new UV set, not yet stored in the model.
struct GeneratedUvs {
    std::vector<size_t> triangles;  // the material's triangles, in model order
    uint32_t set = 0;               // the new set number
    std::vector<UvTriple> uvs;      // one per triangle, finite
    bool planarFallback = false;    // the unwrapper failed and every triangle took the planar projection
};

// triangles: the material's triangles in model order (collect_material_triangles). atlas_threads: the threads the
// unwrapper may run, the calling thread included (0: as many as the CPUs the process may use); the result does not
// depend on it. Fails only with the material's out-of-memory message, or when the list is empty.
Result<GeneratedUvs> compute_material_uvs(const Model& model, uint64_t material, std::vector<size_t> triangles,
                                          uint32_t atlas_threads = 0);

// Adds the set to the material's triangles, records it in generatedChannels and appends the fallback warning.
void store_material_uvs(Model& model, uint64_t material, const GeneratedUvs& generated);

// Both halves for one material: adds a generated UV set to every triangle of the material and records it in
// generatedChannels. Returns the set number.
Result<uint32_t> generate_material_uvs(Model& model, uint64_t material);

}  // namespace veko
