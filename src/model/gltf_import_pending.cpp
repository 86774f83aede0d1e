// Stands in for the glTF and GLB importer until it is built.
#include "model/model_loading.hpp"

namespace veko {

Status import_gltf_scene(const std::string&, Model&, std::vector<Triangle>&) {
    return fail("本构建尚未包含 glTF/GLB 导入器");
}

}  // namespace veko
