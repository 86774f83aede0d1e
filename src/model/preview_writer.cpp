/*
 * Writes a model's triangles as a raw buffer plus a JSON manifest. stage_preview sorts triangle
 * numbers so that triangles sharing an object and material form one batch. plan_batch gives each
 * batch back-to-back sections for positions, normals, triangle numbers and one section per UV set
 * present, cut into runs of at most kRunTriangles triangles. write_runs lays the runs out in
 * parallel but writes them in planned order, so the offsets in the manifest match the bytes. The
 * buffer is staged before the manifest, and write_preview moves both into place with one call.
 */
#include "model/preview_writer.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "io/atomic_file.hpp"
#include "model/ordered_text.hpp"
#include "support/path_text.hpp"

namespace veko {
namespace {

// Written as the manifest's version field.
constexpr uint32_t kPreviewVersion = 1;

// Triangles per run of a section: about a megabyte of bytes, laid out on one core.
constexpr size_t kRunTriangles = 32768;

// Triangle numbers grouped by (object, material), groups ascending, model order inside each group.
// (Ordered by the triangle number last, the sort needs no stability and runs on all cores.)
std::vector<uint32_t> batch_order(const Model& model) {
    std::vector<uint32_t> order(model.triangles.size());
    for (size_t t = 0; t < order.size(); ++t) order[t] = static_cast<uint32_t>(t);
    // Example: triangles with (object, material) (1,0), (0,2), (0,2), (0,1) sort to 3, 1, 2, 0.
    tbb::parallel_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const Triangle& ta = model.triangles[a];
        const Triangle& tb = model.triangles[b];
        if (ta.object != tb.object) return ta.object < tb.object;
        if (ta.material != tb.material) return ta.material < tb.material;
        return a < b;
    });
    return order;
}

// The UV sets any triangle of a batch carries, ascending.
std::set<uint32_t> batch_uv_sets(const Model& model, const uint32_t* first, const uint32_t* last) {
    using Sets = std::set<uint32_t>;
    // Each chunk of about kRunTriangles triangle numbers fills its own set of UV set numbers
    // (entry.first), and the join merges them into the union for the batch.
    return tbb::parallel_reduce(
        tbb::blocked_range<const uint32_t*>(first, last, kRunTriangles), Sets{},
        [&](const tbb::blocked_range<const uint32_t*>& range, Sets sets) {
            for (const uint32_t* t = range.begin(); t != range.end(); ++t) {
                for (const auto& entry : model.triangles[*t].uvs) sets.insert(entry.first);
            }
            return sets;
        },
        [](Sets a, const Sets& b) {
            a.insert(b.begin(), b.end());
            return a;
        });
}

// One section of one batch over a run of its triangles.
struct Run {
    enum class Section { positions, normals, triangles, uvs } section;
    uint32_t set = 0;  // for the UV section
    const uint32_t* first = nullptr;
    const uint32_t* last = nullptr;
};

// Bytes per triangle: three float corners of positions or normals, a triangle number, three UV pairs.
size_t section_bytes(Run::Section section) {
    switch (section) {
        case Run::Section::positions:
        // Three corners of three 4-byte floats: 3 × 3 × 4 = 36.
        case Run::Section::normals: return 36;
        case Run::Section::triangles: return 4;
        // Three corners of two 4-byte floats: 3 × 2 × 4 = 24.
        case Run::Section::uvs: return 24;
    }
    return 0;
}

// The batch's entry of the manifest; its sections are added to `runs` in file order.
json::Object plan_batch(const Model& model, const uint32_t* first, const uint32_t* last, uint64_t& offset,
                        std::vector<Run>& runs) {
    // Triangle count of the batch; vertexCount is 3n because corners are written per triangle, not
    // shared.
    const uint64_t n = static_cast<uint64_t>(last - first);
    auto add_runs = [&](Run::Section section, uint32_t set) {
        for (const uint32_t* run = first; run != last;) {
            // Example: 70000 triangles give runs of 32768, 32768 and 4464.
            const uint32_t* run_end = last - run > static_cast<ptrdiff_t>(kRunTriangles) ? run + kRunTriangles : last;
            runs.push_back(Run{section, set, run, run_end});
            run = run_end;
        }
        // Sections lie back to back with no padding. A 10-triangle batch at offset 0 puts normals
        // at 360, triangle numbers at 720 and the first UV set at 760.
        offset += section_bytes(section) * n;
    };
    json::Object batch;
    // The batch's first triangle stands for all of it because stage_preview groups triangles by
    // object and material; this needs first != last.
    batch.emplace("object", model.triangles[*first].object);
    batch.emplace("material", model.triangles[*first].material);
    batch.emplace("vertexCount", 3 * n);
    batch.emplace("triangleCount", n);
    // Each offset is recorded before add_runs advances it, so it marks the start of its section.
    batch.emplace("positionOffset", offset);
    add_runs(Run::Section::positions, 0);
    batch.emplace("normalOffset", offset);
    add_runs(Run::Section::normals, 0);
    batch.emplace("triangleOffset", offset);
    add_runs(Run::Section::triangles, 0);
    json::Object uv_offsets;
    // UV sets come in ascending order, and each is keyed by its number written in decimal.
    for (uint32_t set : batch_uv_sets(model, first, last)) {
        uv_offsets.emplace(std::to_string(set), offset);
        add_runs(Run::Section::uvs, set);
    }
    batch.emplace("uvOffsets", std::move(uv_offsets));
    return batch;
}

// The little-endian bytes of a run (x86-64 stores floats and integers little-endian).
std::string run_bytes(const Model& model, const Run& run) {
    // Used when a triangle lacks this run's UV set: 0.5 for all six coordinates.
    static constexpr float kMissing[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    const size_t per_triangle = section_bytes(run.section);
    // Sized up front to per_triangle × the run's triangle count and filled in place.
    std::string bytes(per_triangle * static_cast<size_t>(run.last - run.first), '\0');
    char* out = bytes.data();
    for (const uint32_t* t = run.first; t != run.last; ++t, out += per_triangle) {
        const Triangle& triangle = model.triangles[*t];
        switch (run.section) {
            case Run::Section::positions: std::memcpy(out, triangle.positions.data(), 36); break;
            case Run::Section::normals: std::memcpy(out, triangle.normals.data(), 36); break;
            // Writes the triangle's number in the model, not its position within the batch.
            case Run::Section::triangles: std::memcpy(out, t, 4); break;
            case Run::Section::uvs: {
                const UvTriple* uv = triangle.uvs.find(run.set);
                std::memcpy(out, uv == nullptr ? static_cast<const void*>(kMissing) : uv->data(), 24);
                break;
            }
        }
    }
    return bytes;
}

// Lays the runs out on all cores and writes them in order; the sink's first failure, if any.
Status write_runs(const Model& model, const std::vector<Run>& runs, ByteSink& sink) {
    Status status;
    write_pieces_in_order(
        runs.size(), [&](size_t run) { return run_bytes(model, runs[run]); },
        [&](const std::string& bytes) {
            // write_pieces_in_order hands over nothing after the first false, so status ends as
            // the first failed write or the last successful one.
            status = sink.write(bytes);
            return status.ok();
        });
    return status;
}

}  // namespace

Result<StagedPreview> stage_preview(const Model& model, const std::string& folder, const StageFile& stage) {
    const std::string buffer_path = join_path(folder, "preview.bin");
    const std::string manifest_path = join_path(folder, "preview.json");

    const std::vector<uint32_t> order = batch_order(model);
    json::Array batches;
    std::vector<Run> runs;
    uint64_t byte_length = 0;
    // Extends end while object and material match head, so each pair forms exactly one batch. An
    // empty model yields no batches and a byte_length of 0.
    for (size_t begin = 0; begin < order.size();) {
        const Triangle& head = model.triangles[order[begin]];
        size_t end = begin + 1;
        while (end < order.size() && model.triangles[order[end]].object == head.object &&
               model.triangles[order[end]].material == head.material) {
            ++end;
        }
        batches.emplace_back(plan_batch(model, order.data() + begin, order.data() + end, byte_length, runs));
        begin = end;
    }
    // Runs are written in the order plan_batch appended them, matching the recorded offsets; if
    // this fails, the manifest is never staged.
    Result<StagedFile> buffer = stage(buffer_path, [&](ByteSink& sink) { return write_runs(model, runs, sink); });
    if (!buffer) return buffer.failure();

    json::Object manifest;
    manifest.emplace("version", kPreviewVersion);
    manifest.emplace("byteLength", byte_length);
    manifest.emplace("bufferPath", buffer_path);
    manifest.emplace("batches", std::move(batches));
    json::Value manifest_value(std::move(manifest));
    // byte_length now holds the end offset of the last batch's last section.
    Result<StagedFile> manifest_file = stage(manifest_path, json_content(manifest_value));
    if (!manifest_file) return manifest_file.failure();

    // The summary reuses the manifest object, moved out after staging, plus manifestPath.
    json::Object summary = std::move(manifest_value.as_object());
    summary.emplace("manifestPath", manifest_path);
    return StagedPreview{std::move(*buffer), std::move(*manifest_file), std::move(summary)};
}

Result<json::Object> write_preview(const Model& model, const std::string& folder) {
    Result<StagedPreview> staged = stage_preview(model, folder);
    if (!staged) return staged.failure();
    std::vector<StagedFile> files;
    files.push_back(std::move(staged->buffer));
    files.push_back(std::move(staged->manifest));
    // Both staged files go to one replace_together call; if it fails, the summary is dropped and
    // its failure is returned.
    if (Status placed = replace_together(std::move(files)); !placed) return placed.failure();
    return std::move(staged->summary);
}

}  // namespace veko
