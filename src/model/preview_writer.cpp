#include "model/preview_writer.hpp"

#include <algorithm>
#include <cstring>
#include <set>

#include "io/atomic_file.hpp"
#include "io/buffered_file_sink.hpp"
#include "platform/files.hpp"
#include "support/path_text.hpp"

namespace veko {
namespace {

constexpr uint32_t kPreviewVersion = 1;

// Little-endian 4-byte values gathered into blocks for the file's buffer; counts the bytes written.
class SectionWriter {
public:
    explicit SectionWriter(ByteSink& sink) : sink_(sink) {}

    void put(const void* value) {
        std::memcpy(block_ + used_, value, 4);  // x86-64 stores floats and integers little-endian
        used_ += 4;
        offset_ += 4;
        if (used_ == sizeof block_) drain();
    }
    void put_floats(const float* values, size_t count) {
        for (size_t i = 0; i < count; ++i) put(&values[i]);
    }
    Status finish() {
        drain();
        return status_;
    }
    uint64_t offset() const { return offset_; }

private:
    void drain() {
        if (used_ > 0 && status_) status_ = sink_.write(std::string_view(block_, used_));
        used_ = 0;
    }

    ByteSink& sink_;
    char block_[8192];
    size_t used_ = 0;
    uint64_t offset_ = 0;
    Status status_;
};

// Triangle numbers grouped by (object, material), groups ascending, model order inside each group.
std::vector<uint32_t> batch_order(const Model& model) {
    std::vector<uint32_t> order(model.triangles.size());
    for (size_t t = 0; t < order.size(); ++t) order[t] = static_cast<uint32_t>(t);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const Triangle& ta = model.triangles[a];
        const Triangle& tb = model.triangles[b];
        return ta.object != tb.object ? ta.object < tb.object : ta.material < tb.material;
    });
    return order;
}

json::Object write_batch(const Model& model, const uint32_t* first, const uint32_t* last, SectionWriter& out) {
    const uint64_t n = static_cast<uint64_t>(last - first);
    json::Object batch;
    batch.emplace("object", model.triangles[*first].object);
    batch.emplace("material", model.triangles[*first].material);
    batch.emplace("vertexCount", 3 * n);
    batch.emplace("triangleCount", n);

    batch.emplace("positionOffset", out.offset());
    for (const uint32_t* t = first; t != last; ++t) {
        for (const Vec3& p : model.triangles[*t].positions) out.put_floats(p.data(), 3);
    }
    batch.emplace("normalOffset", out.offset());
    for (const uint32_t* t = first; t != last; ++t) {
        for (const Vec3& normal : model.triangles[*t].normals) out.put_floats(normal.data(), 3);
    }
    batch.emplace("triangleOffset", out.offset());
    for (const uint32_t* t = first; t != last; ++t) out.put(t);

    std::set<uint32_t> sets;
    for (const uint32_t* t = first; t != last; ++t) {
        for (const auto& entry : model.triangles[*t].uvs) sets.insert(entry.first);
    }
    json::Object uv_offsets;
    static constexpr float kMissing[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    for (uint32_t set : sets) {
        uv_offsets.emplace(std::to_string(set), out.offset());
        for (const uint32_t* t = first; t != last; ++t) {
            const UvTriple* uv = model.triangles[*t].uvs.find(set);
            if (uv == nullptr) {
                out.put_floats(kMissing, 6);
            } else {
                for (const Vec2& corner : *uv) out.put_floats(corner.data(), 2);
            }
        }
    }
    batch.emplace("uvOffsets", std::move(uv_offsets));
    return batch;
}

}  // namespace

Result<json::Object> write_preview(const Model& model, const std::string& folder) {
    const std::string buffer_path = join_path(folder, "preview.bin");
    const std::string manifest_path = join_path(folder, "preview.json");

    Result<TempSibling> temp = create_temp_sibling(folder);
    if (!temp) return temp.failure();

    const std::vector<uint32_t> order = batch_order(model);
    BufferedFileSink file(temp->fd());
    SectionWriter out(file);
    json::Array batches;
    for (size_t begin = 0; begin < order.size();) {
        const Triangle& head = model.triangles[order[begin]];
        size_t end = begin + 1;
        while (end < order.size() && model.triangles[order[end]].object == head.object &&
               model.triangles[order[end]].material == head.material) {
            ++end;
        }
        batches.emplace_back(write_batch(model, order.data() + begin, order.data() + end, out));
        begin = end;
    }
    if (Status status = out.finish(); !status) return status.failure();
    if (Status status = file.flush(); !status) return status.failure();
    if (Status status = platform::flush_to_disk(temp->fd()); !status) return status.failure();
    if (Status status = persist_with_retry(std::move(*temp), buffer_path); !status) return status.failure();

    json::Object manifest;
    manifest.emplace("version", kPreviewVersion);
    manifest.emplace("byteLength", out.offset());
    manifest.emplace("bufferPath", buffer_path);
    manifest.emplace("batches", batches);
    if (Status status = write_json_file(manifest_path, json::Value(manifest)); !status) return status.failure();

    json::Object summary = std::move(manifest);
    summary.emplace("manifestPath", manifest_path);
    return summary;
}

}  // namespace veko
