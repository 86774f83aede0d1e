#pragma once
// The preview of an imported model for the host's 3D view: preview.bin (raw little-endian vertex data in
// batches, one per object and material) and preview.json (where each batch's sections lie).

#include <string>

#include "model/model.hpp"
#include "support/json_value.hpp"
#include "support/result.hpp"

namespace veko {

// Writes both files into `folder` (which exists) and returns the PreviewSummary: batches, bufferPath,
// byteLength, manifestPath and version.
Result<json::Object> write_preview(const Model& model, const std::string& folder);

}  // namespace veko
