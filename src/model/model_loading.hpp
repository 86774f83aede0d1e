#pragma once
// Loading a model file into a Model: the memory pre-check, the choice of importer by extension and the
// finishing pass shared by every format.

#include <cstdint>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "platform/memory.hpp"
#include "support/result.hpp"

namespace veko {

// Loads an OBJ (with its MTL files), glTF or GLB file; the file's size is checked against `memory` first.
// The model file, its MTL files and external glTF buffers must be regular files (symlinks followed).
Result<Model> load_model(const std::string& path,
                         const platform::AvailableMemorySource& memory = platform::available_physical_memory);

// Passes when bytes × 20 fits in 64 bits and is at most half the available memory.
Status check_model_memory(uint64_t bytes, const platform::AvailableMemorySource& memory);

// Rejects non-finite coordinates, drops zero-area triangles (counted, the first five named), repairs corner
// normals and widens the bounds; the kept triangles become the model's. A model none of whose triangles has
// an area is refused.
Result<Model> finish_model(std::vector<Triangle> raw, Model model);

}  // namespace veko
