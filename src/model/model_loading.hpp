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
// normals and widens the bounds; the kept triangles become the model's.
Result<Model> finish_model(std::vector<Triangle> raw, Model model);

// The format importers, each filling the raw triangles and the model's lists. The model file is read no
// further than `model_bytes`, the size that passed the memory check.
// The OBJ branch holds the model file and its MTL files together against `memory` before reading the MTL files.
Status import_obj(const std::string& path, uint64_t model_bytes, const platform::AvailableMemorySource& memory,
                  Model& model, std::vector<Triangle>& raw);
// The glTF branch holds the declared buffer sizes against `memory` before loading them.
Status import_gltf_scene(const std::string& path, uint64_t model_bytes, const platform::AvailableMemorySource& memory,
                         Model& model, std::vector<Triangle>& raw);

}  // namespace veko
