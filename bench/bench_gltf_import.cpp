// Loading a generated GLB of about 1M triangles (a 708 × 708 grid with normals, one UV set and 32-bit
// indices) under a parent node with a rotation: document, buffers, accessor reads, scene walk and finishing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/model_loading.hpp"

namespace {

using namespace veko;

// 709 vertices per row give 708 quads per side: 708² × 2 = 1 002 528 triangles and 709² = 502 681
// vertices.
constexpr uint32_t kSide = 709;  // vertices per row: 708 × 708 × 2 ≈ 1M triangles

template <class T>
void append(std::string& bytes, const std::vector<T>& values) {
    // Appends the raw bytes of the values in host byte order.
    bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

std::string u32_bytes(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

std::string generated_glb() {
    std::vector<float> positions, normals, uvs;
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            // Heights come from (x·7 + y·3) mod 5 × 0.1, so they take values from 0 to 0.4; x = 1,
            // y = 0 gives 7 mod 5 = 2, so 0.2.
            positions.insert(positions.end(), {float(x), float(y), float((x * 7 + y * 3) % 5) * 0.1f});
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
            uvs.insert(uvs.end(), {float(x) / float(kSide - 1), float(y) / float(kSide - 1)});
        }
    }
    std::vector<uint32_t> indices;
    for (uint32_t y = 0; y + 1 < kSide; ++y) {
        for (uint32_t x = 0; x + 1 < kSide; ++x) {
            const uint32_t a = y * kSide + x;
            // Each quad splits into two triangles; at x = 0, y = 0 they are (0, 1, 709) and (1,
            // 710, 709).
            indices.insert(indices.end(), {a, a + 1, a + kSide, a + 1, a + kSide + 1, a + kSide});
        }
    }
    std::string bin;
    std::vector<size_t> offsets;
    // Each offset is taken before its section is appended, so offsets[i] is where section i
    // starts; every section's byte size is a multiple of 4, which keeps the later offsets
    // 4-aligned.
    offsets.push_back(bin.size()), append(bin, positions);
    offsets.push_back(bin.size()), append(bin, normals);
    offsets.push_back(bin.size()), append(bin, uvs);
    offsets.push_back(bin.size()), append(bin, indices);
    const size_t vertices = positions.size() / 3;
    auto view = [&](size_t i, size_t length) {
        return "{\"buffer\":0,\"byteOffset\":" + std::to_string(offsets[i]) + ",\"byteLength\":" +
               std::to_string(length) + "}";
    };
    auto accessor = [](int view_index, int component, size_t count, const char* type) {
        return "{\"bufferView\":" + std::to_string(view_index) + ",\"componentType\":" + std::to_string(component) +
               ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type + "\"}";
    };
    // Component types follow glTF: 5126 is float and 5125 unsigned 32-bit int. The root node
    // rotates by the quaternion (0, 0.7071068, 0, 0.7071068), a quarter turn about Y, and its
    // child carries the mesh, so loading walks a parent transform.
    std::string json =
        "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) +
        "}],\"bufferViews\":[" + view(0, vertices * 12) + "," + view(1, vertices * 12) + "," +
        view(2, vertices * 8) + "," + view(3, indices.size() * 4) + "],\"accessors\":[" +
        accessor(0, 5126, vertices, "VEC3") + "," + accessor(1, 5126, vertices, "VEC3") + "," +
        accessor(2, 5126, vertices, "VEC2") + "," + accessor(3, 5125, indices.size(), "SCALAR") +
        "],\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"rotation\":[0,0.7071068,0,0.7071068],\"children\":[1]},"
        "{\"name\":\"grid\",\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,"
        "\"NORMAL\":1,\"TEXCOORD_0\":2},\"indices\":3}]}]}";
    while (json.size() % 4 != 0) json.push_back(' ');
    // Each chunk is its 4-byte length, a 4-byte type and the data; the JSON was padded with spaces
    // to a multiple of 4 just above.
    const std::string body = u32_bytes(uint32_t(json.size())) + "JSON" + json + u32_bytes(uint32_t(bin.size())) +
                             std::string("BIN\0", 4) + bin;
    // The 12-byte header holds the magic, version 2 and the total length including the header
    // itself.
    return "glTF" + u32_bytes(2) + u32_bytes(uint32_t(12 + body.size())) + body;
}

struct GlbInput {
    std::string folder;
    std::string path;
    uint64_t bytes = 0;
    // mkdtemp fills in the XXXXXX of pattern in place, giving a fresh folder; the temporary
    // ofstream closes, and so flushes, at the end of its statement, before any load.
    GlbInput() {
        std::string pattern = (std::filesystem::temp_directory_path() / "veko-bench-gltf-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        path = folder + "/grid.glb";
        const std::string glb = generated_glb();
        bytes = glb.size();
        std::ofstream(path, std::ios::binary) << glb;
    }
    ~GlbInput() { std::filesystem::remove_all(folder); }
};

void BM_LoadGlb(benchmark::State& state) {
    // Static, so the file is written once on the first run and removed with its folder at program
    // exit.
    static const GlbInput input;
    size_t triangles = 0;
    for (auto _ : state) {
        Result<Model> model = load_model(input.path);
        if (!model) {
            state.SkipWithError(model.error().c_str());
            return;
        }
        triangles = model->triangles.size();
        benchmark::DoNotOptimize(model->triangles.data());
    }
    state.counters["triangles"] = double(triangles);
    state.SetBytesProcessed(int64_t(state.iterations() * input.bytes));
}
BENCHMARK(BM_LoadGlb)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
