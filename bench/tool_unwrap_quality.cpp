// Quality of the UV sets an import generated: reads a model.json written by `veko-worker import` and prints one
// JSON line for it (unwrap_measure.hpp says what each figure is and how the atlas is measured).
//   tool_unwrap_quality MODEL_JSON [--name NAME]
#include <cstdio>
#include <string>

#include "model/model_json_read.hpp"
#include "support/file_descriptor.hpp"
#include "unwrap_measure.hpp"

int main(int argc, char** argv) {
    using namespace veko;
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--name")) {
        std::fprintf(stderr, "usage: tool_unwrap_quality MODEL_JSON [--name NAME]\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::string name = argc == 4 ? argv[3] : path;
    Result<FileDescriptor> file = open_for_reading(path);
    if (!file) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), file.error().c_str());
        return 1;
    }
    Result<Model> model = read_model_json(std::move(*file));
    if (!model) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), model.error().c_str());
        return 1;
    }
    std::printf("%s\n", bench::model_figures_json(*model, name).c_str());
    return 0;
}
