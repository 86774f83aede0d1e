#pragma once
// The OBJ importer (with its MTL files), one of the format importers load_model chooses by extension.

#include <cstdint>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "platform/memory.hpp"
#include "support/result.hpp"

namespace veko {

// Fills the raw triangles and the model's lists, reading the model file no further than `model_bytes`, the
// size that passed the memory check. Holds the model file and its MTL files together against `memory` before
// reading the MTL files.
Status import_obj(const std::string& path, uint64_t model_bytes, const platform::AvailableMemorySource& memory,
                  Model& model, std::vector<Triangle>& raw);

}  // namespace veko
