// Stage timing of the automatic unwrap: loads a model file (OBJ, glTF or GLB), unwraps its material 0 the way an
// import does (compute_material_uvs, through the worker's atlas bridge and its options) and prints xatlas's own
// profile of Generate. This program links a copy of xatlas built with XA_PROFILE=1 (bench/CMakeLists.txt).
// xatlas times its stages with clock(), the CPU time of the whole process, so with more than one thread a
// stage's figure is the sum over the threads that ran it; the default of one thread makes them wall times.
//   tool_unwrap_stages MODEL [--threads N]
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <xatlas.h>

#include "model/atlas_bridge.hpp"
#include "model/model_loading.hpp"
#include "model/uv_generate.hpp"
#include "model/uv_prepare.hpp"

namespace {

int print_profile_line(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vprintf(format, arguments);
    va_end(arguments);
    return written;
}

int usage() {
    std::fprintf(stderr, "usage: tool_unwrap_stages MODEL [--threads N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) return usage();
    uint32_t threads = 1;
    if (argc == 4) {
        if (std::string(argv[2]) != "--threads") return usage();
        threads = static_cast<uint32_t>(std::stoul(argv[3]));
    }
    veko::Result<veko::Model> model = veko::load_model(argv[1]);
    if (!model) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], model.error().c_str());
        return 1;
    }
    std::vector<size_t> triangles = veko::collect_material_triangles(*model, 0);

    // The bridge silences the library's printing on its first call; one unwrap of a single triangle makes that
    // call (and its profile, which nobody sees, resets the counters), so the printing set afterwards stays.
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint32_t indices[3] = {0, 1, 2};
    float uvs[6];
    veko::generate_atlas_uvs(corners, indices, 3, 3, uvs, nullptr, nullptr, 1);
    xatlas::SetPrint(print_profile_line, true);  // the profile prints as verbose output

    std::printf("%s: material 0, %zu triangles, %u thread(s)\n", argv[1], triangles.size(), threads);
    const auto start = std::chrono::steady_clock::now();
    veko::Result<veko::GeneratedUvs> generated = veko::compute_material_uvs(*model, 0, std::move(triangles), threads);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!generated) {
        std::fprintf(stderr, "the unwrap failed: %s\n", generated.error().c_str());
        return 1;
    }
    std::printf("Unwrap of material 0 (wall, welding included): %.2f seconds%s\n", seconds,
                generated->planarFallback ? " (the unwrapper failed; planar fallback)" : "");
    return 0;
}
