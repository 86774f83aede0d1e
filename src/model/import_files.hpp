#pragma once
// The files an import leaves in its output folder, written as one set: model.json, preview.bin and
// preview.json. Together they describe one model, so a folder never holds the files of two imports.

#include <functional>
#include <string>

#include "io/atomic_file.hpp"
#include "model/model.hpp"
#include "support/json_value.hpp"
#include "support/result.hpp"

namespace veko {

struct ImportFiles {
    std::string meshPath;  // `folder` joined with "model.json"
    json::Object preview;  // the PreviewSummary
};

// Writes all three files completely into temporary files in `folder` (which exists) through `stage`:
// model.json first, then `before_preview` runs, then the preview. Only then are they moved over the old
// ones, one right after another. A failure before the moves leaves the folder's files as they were, byte for
// byte, and no temporary file behind.
Result<ImportFiles> write_import_files(const Model& model, const std::string& folder,
                                       const std::function<void()>& before_preview,
                                       const StageFile& stage = stage_file);

}  // namespace veko
