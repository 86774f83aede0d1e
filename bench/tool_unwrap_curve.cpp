// Times the automatic unwrap of closed tori of the given triangle counts, one line per size: seconds, the
// number of UV islands, whether the worker's own UV check finds the set valid, and a hash of the UV bits (to
// compare builds and CPU counts). With --dump DIR each set's UV bits are written to DIR/torus-N.uv.
//   tool_unwrap_curve [--dump DIR] N...
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "model/uv_check.hpp"
#include "model/uv_generate.hpp"
#include "torus_model.hpp"

namespace {

using namespace veko;

size_t find_root(std::vector<size_t>& parent, size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// Triangles joined across an edge whose two corners carry the same UVs on both sides form one island.
size_t count_islands(const Model& model, uint32_t set) {
    using Key = std::array<uint32_t, 6>;
    auto bits = [](const Vec3& p) {
        std::array<uint32_t, 3> b{};
        std::memcpy(b.data(), p.data(), sizeof b);
        return b;
    };
    std::map<Key, std::pair<size_t, int>> open;
    std::vector<size_t> parent(model.triangles.size());
    std::iota(parent.begin(), parent.end(), size_t{0});
    for (size_t t = 0; t < model.triangles.size(); ++t) {
        const Triangle& tri = model.triangles[t];
        for (int e = 0; e < 3; ++e) {
            auto a = bits(tri.positions[e]), b = bits(tri.positions[(e + 1) % 3]);
            const bool flip = b < a;
            Key key{};
            for (int i = 0; i < 3; ++i) {
                key[i] = flip ? b[i] : a[i];
                key[i + 3] = flip ? a[i] : b[i];
            }
            auto [it, fresh] = open.emplace(key, std::make_pair(t, e));
            if (fresh) continue;
            const Triangle& other = model.triangles[it->second.first];
            const int oe = it->second.second;
            const UvTriple& uv = *tri.uvs.find(set);
            const UvTriple& ouv = *other.uvs.find(set);
            // The other triangle runs the edge the other way round.
            if (uv[e] == ouv[(oe + 1) % 3] && uv[(e + 1) % 3] == ouv[oe])
                parent[find_root(parent, t)] = find_root(parent, it->second.first);
            open.erase(it);
        }
    }
    size_t islands = 0;
    for (size_t t = 0; t < parent.size(); ++t) islands += find_root(parent, t) == t;
    return islands;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dump;
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) {
            dump = argv[++i];
        } else {
            sizes.push_back(std::stol(argv[i]));
        }
    }
    for (long triangles : sizes) {
        const int rings = static_cast<int>(std::sqrt(triangles / 2.0 * 1.25));
        Model model = bench::torus_model(rings, static_cast<int>(triangles / 2 / rings));
        const auto start = std::chrono::steady_clock::now();
        Result<uint32_t> set = generate_material_uvs(model, 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!set || !model.warnings.empty()) {
            std::printf("%ld failed\n", triangles);
            continue;
        }
        uint64_t hash = 1469598103934665603ull;
        std::vector<float> uvs;
        for (const Triangle& t : model.triangles) {
            for (const Vec2& c : *t.uvs.find(*set)) {
                uvs.push_back(c[0]);
                uvs.push_back(c[1]);
            }
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(uvs.data());
        for (size_t i = 0; i < uvs.size() * sizeof(float); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
        const UvReport report = check_material_uvs(model, 0, *set, {0});
        std::printf("%zu triangles  %.3f s  %zu islands  valid %d  hash %016llx\n", model.triangles.size(), seconds,
                    count_islands(model, *set), report.valid ? 1 : 0, static_cast<unsigned long long>(hash));
        std::fflush(stdout);
        if (!dump.empty()) {
            const std::string path = dump + "/torus-" + std::to_string(triangles) + ".uv";
            if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
                std::fwrite(uvs.data(), sizeof(float), uvs.size(), file);
                std::fclose(file);
            }
        }
    }
    return 0;
}
