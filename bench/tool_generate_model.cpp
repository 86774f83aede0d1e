// Writes a procedural model for benchmarks: DIR/generated.obj with DIR/generated.mtl, and DIR/model.json
// (what an import of the OBJ gives).
//   tool_generate_model --triangles 1000000 --out DIR [--objects 4] [--materials 3]
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "generated_model.hpp"
#include "text_file.hpp"
#include "io/atomic_file.hpp"
#include "model/model_json_write.hpp"
#include "support/json_stream.hpp"

namespace {

int usage() {
    std::fprintf(stderr, "usage: tool_generate_model --triangles N --out DIR [--objects K] [--materials M]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    veko::bench::GeneratedShape shape;
    std::filesystem::path out;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--triangles") {
            shape.triangles = std::stoull(value);
        } else if (flag == "--objects") {
            shape.objects = static_cast<uint32_t>(std::stoul(value));
        } else if (flag == "--materials") {
            shape.materials = static_cast<uint32_t>(std::stoul(value));
        } else if (flag == "--out") {
            out = value;
        } else {
            return usage();
        }
    }
    if (argc % 2 == 0 || out.empty()) return usage();
    std::error_code ec;
    // The error_code overload does not throw, so a directory that cannot be created only shows up
    // as a failed write below.
    std::filesystem::create_directories(out, ec);

    // One set of patches feeds both the OBJ text and the Model, so the two outputs agree face for
    // face.
    const auto patches = veko::bench::generate_patches(shape);
    // Clamped to at least 1 as generate_patches does, so the MTL names match the usemtl lines.
    const uint32_t materials = std::max<uint32_t>(shape.materials, 1);
    // The || short-circuits: if the OBJ fails, the MTL is not attempted, and errno describes the
    // write that failed.
    if (!veko::bench::write_text(out / "generated.obj", veko::bench::generated_obj_text(patches, "generated.mtl")) ||
        !veko::bench::write_text(out / "generated.mtl", veko::bench::generated_mtl_text(materials))) {
        std::fprintf(stderr, "cannot write the OBJ files in %s: %s\n", out.c_str(), std::strerror(errno));
        return 1;
    }
    // The material count here is the named materials; model_from_patches appends the fallback
    // entry after them.
    const veko::Model model = veko::bench::model_from_patches(patches, materials, "generated");
    const veko::Status written =
        veko::write_json_file((out / "model.json").string(),
                              [&](veko::json::StreamWriter& writer) { return veko::serialize_model(model, writer); });
    if (!written.ok()) {
        std::fprintf(stderr, "cannot write %s: %s\n", (out / "model.json").c_str(), written.error().c_str());
        return 1;
    }
    // The printed material count includes the fallback, so --materials 3 reports 4.
    std::printf("%zu triangles, %zu objects, %zu materials in %s\n", model.triangles.size(), model.objects.size(),
                model.materials.size(), out.c_str());
    return 0;
}
