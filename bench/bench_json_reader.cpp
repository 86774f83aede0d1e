// Throughput of the JSON pull reader on a number-heavy record document shaped like model.json (triangles
// with positions, normals and one UV set), read straight into records, from memory and from a file through
// the 8 KiB buffer; and of the generic value reader on the same text.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/json_reader.hpp"
#include "support/json_value_reader.hpp"
#include "support/number_text.hpp"

namespace {

using veko::Status;
using veko::json::Reader;

// One parsed triangle; uvs holds one (set index, three UV corners) pair per key of the document's
// uvs object.
struct Tri {
    std::array<std::array<float, 3>, 3> positions{};
    std::array<std::array<float, 3>, 3> normals{};
    std::vector<std::pair<uint32_t, std::array<std::array<float, 2>, 3>>> uvs;
    uint64_t object = 0, material = 0, sourceFace = 0;
};

std::string make_document(size_t triangles) {
    // Fixed seed 11, so every run reads the same document; coordinates lie in [-50, 50), normals
    // in [-1, 1) and UVs in [0, 1).
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f), unit(-1.0f, 1.0f), uv(0.0f, 1.0f);
    std::string text = "{\"name\":\"bench\",\"triangles\":[";
    // Writes n numbers drawn from dist as a JSON array, each through append_f32_json.
    auto point = [&](auto& dist, int n) {
        text += '[';
        for (int k = 0; k < n; ++k) {
            if (k) text += ',';
            veko::append_f32_json(text, dist(rng));
        }
        text += ']';
    };
    for (size_t i = 0; i < triangles; ++i) {
        if (i) text += ',';
        text += "{\"positions\":[";
        for (int c = 0; c < 3; ++c) {
            if (c) text += ',';
            point(coordinate, 3);
        }
        text += "],\"normals\":[";
        for (int c = 0; c < 3; ++c) {
            if (c) text += ',';
            point(unit, 3);
        }
        text += "],\"uvs\":{\"0\":[";
        for (int c = 0; c < 3; ++c) {
            if (c) text += ',';
            point(uv, 2);
        }
        // Triangle 10 gets object 10 mod 7 = 3, material 10 mod 3 = 1 and sourceFace 10.
        text += "]},\"object\":" + std::to_string(i % 7) + ",\"material\":" + std::to_string(i % 3) +
                ",\"sourceFace\":" + std::to_string(i) + "}";
    }
    text += "]}";
    return text;
}

// The index of each key here is the field number read_tri switches on, so the order must match: 0
// is positions through 5 sourceFace; all six are required.
constexpr std::string_view kTriKeys[] = {"positions", "normals", "uvs", "object", "material", "sourceFace"};
constexpr veko::json::RecordShape kTriShape{"struct Triangle", "struct Triangle with 6 elements", kTriKeys,
                                            veko::json::required_fields({0, 1, 2, 3, 4, 5})};
// Likewise field 0 is name and field 1 is triangles in read_model.
constexpr std::string_view kDocKeys[] = {"name", "triangles"};
constexpr veko::json::RecordShape kDocShape{"struct Model", "struct Model with 2 elements", kDocKeys,
                                            veko::json::required_fields({0, 1})};

// Reads exactly three corners of N floats each; the text passed to read_f32_array names length 3
// or 2 to match N.
template <size_t N>
Status read_corners(Reader& r, std::array<std::array<float, N>, 3>& out) {
    return r.read_array<3>("an array of length 3", [&](size_t c) {
        return r.read_f32_array(out[c], N == 3 ? "an array of length 3" : "an array of length 2");
    });
}

Status read_tri(Reader& r, Tri& t) {
    return r.read_record(kTriShape, [&](size_t field) -> Status {
        switch (field) {
            case 0: return read_corners(r, t.positions);
            case 1: return read_corners(r, t.normals);
            case 2:
                // uvs starts empty, and each integer key, bounded by 0xFFFFFFFF, appends one set
                // and fills its corners, so the cast to uint32_t keeps the whole key.
                t.uvs.clear();
                return r.read_integer_key_map(0xFFFFFFFFu, "u32", [&](uint64_t set) {
                    t.uvs.emplace_back(static_cast<uint32_t>(set), std::array<std::array<float, 2>, 3>{});
                    return read_corners(r, t.uvs.back().second);
                });
            case 3: return r.read_usize(t.object);
            case 4: return r.read_usize(t.material);
            // The default branch handles field 5, sourceFace, the only field left.
            default: return r.read_usize(t.sourceFace);
        }
    });
}

Status read_model(Reader& r, std::string& name, std::vector<Tri>& tris) {
    // clear keeps the vector's capacity, so later iterations refill it without growing it again.
    tris.clear();
    Status s = r.read_record(kDocShape, [&](size_t field) -> Status {
        if (field == 0) return r.read_string(name);
        // Any field other than 0 is the triangles array; each element is appended first and then
        // read in place.
        return r.read_sequence([&](Reader& rr) {
            tris.emplace_back();
            return read_tri(rr, tris.back());
        });
    });
    // finish runs only after a successful record read, and its status becomes the result.
    if (s) s = r.finish();
    return s;
}

const std::string& document() {
    // 200 000 triangles, generated once on first use.
    static const std::string text = make_document(200000);
    return text;
}

void BM_RecordsFromMemory(benchmark::State& state) {
    const std::string& text = document();
    std::string name;
    std::vector<Tri> tris;
    for (auto _ : state) {
        Reader reader(veko::ByteSource::from_memory(text));
        // name and tris are reused across iterations, so each run measures parsing into existing
        // storage.
        if (Status s = read_model(reader, name, tris); !s) state.SkipWithError(s.error().c_str());
        benchmark::DoNotOptimize(tris.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RecordsFromMemory)->Unit(benchmark::kMillisecond);

// The document is written once to a mkstemp file; each iteration opens it afresh and reads it
// through the file source.
void BM_RecordsFromFile(benchmark::State& state) {
    const std::string& text = document();
    char path[] = "/tmp/bench_json_reader_XXXXXX";
    const int fd = mkstemp(path);
    // A short write counts as failure, since write may store fewer bytes than asked.
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        state.SkipWithError("cannot write the temporary document");
        return;
    }
    close(fd);
    std::string name;
    std::vector<Tri> tris;
    for (auto _ : state) {
        Reader reader(veko::ByteSource::from_file(veko::FileDescriptor(open(path, O_RDONLY | O_CLOEXEC))));
        if (Status s = read_model(reader, name, tris); !s) state.SkipWithError(s.error().c_str());
        benchmark::DoNotOptimize(tris.data());
    }
    // The file is unlinked after the timed loop, once every read is done.
    unlink(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RecordsFromFile)->Unit(benchmark::kMillisecond);

void BM_SkipValue(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        Reader reader(veko::ByteSource::from_memory(text));
        // Walks the whole document without building anything, a baseline for the record readers.
        if (Status s = reader.skip_value(); !s) state.SkipWithError(s.error().c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SkipValue)->Unit(benchmark::kMillisecond);

void BM_GenericValue(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        // Builds the generic value tree from the same text, for comparison with the record path.
        auto value = veko::json::read_document(veko::ByteSource::from_memory(text));
        if (!value) state.SkipWithError(value.error().c_str());
        benchmark::DoNotOptimize(value.ok());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GenericValue)->Unit(benchmark::kMillisecond);

}  // namespace
