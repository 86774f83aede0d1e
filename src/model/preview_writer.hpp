#pragma once
// The preview of an imported model for the host's 3D view: preview.bin (raw little-endian vertex data in
// batches, one per object and material) and preview.json (where each batch's sections lie).

#include <string>

#include "io/atomic_file.hpp"
#include "model/model.hpp"
#include "support/json_value.hpp"
#include "support/result.hpp"

namespace veko {

// Both files written into temporaries in `folder` (preview.bin first), not yet moved over the old ones, and
// the PreviewSummary that describes them: batches, bufferPath, byteLength, manifestPath and version.
struct StagedPreview {
    StagedFile buffer;    // preview.bin
    StagedFile manifest;  // preview.json
    json::Object summary;
};

// Writes both files of the preview through `stage` into `folder` (which exists); every failure leaves the
// folder as it was.
Result<StagedPreview> stage_preview(const Model& model, const std::string& folder, const StageFile& stage = stage_file);

// stage_preview, then both files moved into place: the PreviewSummary.
Result<json::Object> write_preview(const Model& model, const std::string& folder);

}  // namespace veko
