// Writes a closed test shape for the unwrap measurements as two OBJ files: DIR/NAME-uv.obj with its own UVs
// and DIR/NAME.obj without any.
//   tool_write_shape --shape torus|blob|noisy-sphere --triangles N --out DIR [--name NAME]
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "shape_obj_text.hpp"
#include "shapes/cube_sphere.hpp"
#include "shapes/torus.hpp"
#include "text_file.hpp"

namespace {

// Exit status 2 marks a malformed command line, apart from the status 1 used when the files cannot
// be written.
int usage() {
    std::fprintf(stderr, "usage: tool_write_shape --shape torus|blob|noisy-sphere --triangles N --out DIR [--name NAME]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string kind, name;
    uint64_t triangles = 0;
    std::filesystem::path out;
    // Arguments are read as flag and value pairs, so a final flag with no value is never looked at
    // here.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--shape") {
            kind = value;
        } else if (flag == "--triangles") {
            triangles = std::stoull(value);
        } else if (flag == "--out") {
            out = value;
        } else if (flag == "--name") {
            name = value;
        } else {
            return usage();
        }
    }
    // An even argc means one argument was left without its pair. A zero count, a missing --out and
    // an unknown shape are also refused here, after all flags have been read.
    if (argc % 2 == 0 || out.empty() || triangles == 0 || (kind != "torus" && kind != "blob" && kind != "noisy-sphere")) return usage();
    if (name.empty()) name = kind;

    veko::shapes::IndexedShape shape;
    if (kind == "torus") {
        const auto [rings, sides] = veko::shapes::torus_grid(triangles);
        shape = veko::shapes::torus_shape(rings, sides);
    } else if (kind == "blob") {
        shape = veko::shapes::blob_shape(veko::shapes::cube_sphere_grid(triangles));
    } else {
        shape = veko::shapes::noisy_sphere_shape(veko::shapes::cube_sphere_grid(triangles));
    }
    // Passing the error code keeps create_directories from throwing, so a directory that cannot be
    // made is only reported through the writes below.
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    const auto with_uvs = out / (name + "-uv.obj");
    const auto without_uvs = out / (name + ".obj");
    // The || stops at the first failed write, so the file without UVs is not attempted when the
    // file with UVs could not be written.
    if (!veko::bench::write_text(with_uvs, veko::bench::shape_obj_text(shape, name, true)) ||
        !veko::bench::write_text(without_uvs, veko::bench::shape_obj_text(shape, name, false))) {
        std::fprintf(stderr, "cannot write the OBJ files in %s: %s\n", out.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("%s: %zu triangles, %zu vertices\n", name.c_str(), shape.faces.size(), shape.positions.size());
    return 0;
}
