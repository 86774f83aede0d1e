/*
 * Stages model.json and then the preview files through `stage`, and only once all three are staged
 * passes them together to replace_together. Any staging failure returns before replace_together
 * runs. The result's path and preview summary come from those staged values.
 */
#include "model/import_files.hpp"

#include <utility>
#include <vector>

#include "model/model_json_write.hpp"
#include "model/preview_writer.hpp"
#include "support/path_text.hpp"

namespace veko {

Result<ImportFiles> write_import_files(const Model& model, const std::string& folder,
                                       const std::function<void()>& before_preview, const StageFile& stage) {
    const std::string mesh_path = join_path(folder, "model.json");
    Result<StagedFile> mesh =
        stage(mesh_path, json_content([&](json::StreamWriter& writer) { return serialize_model(model, writer); }));
    if (!mesh) return mesh.failure();

    // Runs only after model.json is staged, so a mesh failure skips it.
    before_preview();
    Result<StagedPreview> preview = stage_preview(model, folder, stage);
    if (!preview) return preview.failure();

    std::vector<StagedFile> files;
    files.push_back(std::move(*mesh));
    files.push_back(std::move(preview->buffer));
    files.push_back(std::move(preview->manifest));
    if (Status placed = replace_together(std::move(files)); !placed) return placed.failure();
    return ImportFiles{mesh_path, std::move(preview->summary)};
}

}  // namespace veko
