// How the generated UVs of a model depend on its unit: loads a model file once and, for each power of two
// 2^e asked for, multiplies every position by it (exact in floating point), generates every material's UVs
// as an import with "regenerateAll" would and prints one JSON line of quality figures (unwrap_measure.hpp),
// with the exponent, the import's unwrap time, the mean edge length and the root of the mean triangle area at
// that scale, and a hash of the generated UVs (equal hashes: byte-identical UVs).
//   tool_unwrap_scales MODEL --name NAME [--exponents FIRST:LAST[:STEP]]     (default -20:20:1)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/model_loading.hpp"
#include "model/uv_prepare.hpp"
#include "unwrap_measure.hpp"

namespace {

using namespace veko;

int usage() {
    std::fprintf(stderr, "usage: tool_unwrap_scales MODEL --name NAME [--exponents FIRST:LAST[:STEP]]\n");
    return 2;
}

Model scaled(const Model& source, int exponent) {
    Model model = source;
    for (Triangle& t : model.triangles) {
        for (Vec3& p : t.positions) {
            for (float& x : p) x = std::ldexp(x, exponent);
        }
    }
    return model;
}

// Mean edge length and root of the mean area over all triangles, in 64-bit floats.
std::pair<double, double> sizes(const Model& model) {
    double edges = 0, areas = 0;
    for (const Triangle& t : model.triangles) {
        std::array<std::array<double, 3>, 3> p;
        for (int c = 0; c < 3; ++c) {
            for (int a = 0; a < 3; ++a) p[c][a] = t.positions[c][a];
        }
        for (int c = 0; c < 3; ++c) {
            const auto& q = p[c];
            const auto& r = p[(c + 1) % 3];
            edges += std::sqrt((r[0] - q[0]) * (r[0] - q[0]) + (r[1] - q[1]) * (r[1] - q[1]) + (r[2] - q[2]) * (r[2] - q[2]));
        }
        const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2], cz = e1[0] * e2[1] - e1[1] * e2[0];
        areas += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
    }
    const double n = static_cast<double>(std::max<size_t>(model.triangles.size(), 1));
    return {edges / (3 * n), std::sqrt(areas / n)};
}

// FNV-1a over the bits of every generated UV, in triangle order.
uint64_t uv_hash(const Model& model) {
    uint64_t hash = 1469598103934665603ull;
    for (const auto& [material, set] : model.generatedChannels) {
        for (const Triangle& t : model.triangles) {
            if (t.material != material) continue;
            const UvTriple* uv = t.uvs.find(set);
            if (uv == nullptr) continue;
            for (const Vec2& c : *uv) {
                for (float x : c) {
                    uint32_t bits;
                    std::memcpy(&bits, &x, 4);
                    for (int b = 0; b < 4; ++b) hash = (hash ^ ((bits >> (8 * b)) & 0xff)) * 1099511628211ull;
                }
            }
        }
    }
    return hash;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::string path = argv[1];
    std::string name;
    int first = -20, last = 20, step = 1;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--name") {
            name = argv[i + 1];
        } else if (flag == "--exponents") {
            if (std::sscanf(argv[i + 1], "%d:%d:%d", &first, &last, &step) < 2 || step <= 0) return usage();
        } else {
            return usage();
        }
    }
    Result<Model> source = load_model(path);
    if (!source) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), source.error().c_str());
        return 1;
    }
    const LineWriter quiet = [](std::string_view) {};
    for (int e = first; e <= last; e += step) {
        Model model = scaled(*source, e);
        const auto [edge, root_area] = sizes(model);
        const auto start = std::chrono::steady_clock::now();
        Result<ChosenUvSets> chosen = prepare_uvs(model, "regenerateAll", "scales", quiet);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!chosen) {
            std::printf("{\"model\":%s,\"exponent\":%d,\"failed\":%s}\n", bench::json_quoted(name).c_str(), e,
                        bench::json_quoted(chosen.error()).c_str());
            std::fflush(stdout);
            continue;
        }
        char extra[256];
        std::snprintf(extra, sizeof extra, "\"exponent\":%d,\"meanEdge\":%s,\"rootMeanArea\":%s,\"unwrapSeconds\":%.3f,\"uvHash\":\"%016llx\",",
                      e, bench::json_number(edge).c_str(), bench::json_number(root_area).c_str(), seconds,
                      static_cast<unsigned long long>(uv_hash(model)));
        std::printf("%s\n", bench::model_figures_json(model, name, extra).c_str());
        std::fflush(stdout);
    }
    return 0;
}
