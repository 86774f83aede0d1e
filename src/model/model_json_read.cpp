/*
 * Reads a model.json document into a Model, one record at a time, straight from the streaming
 * reader. Each RecordShape pairs a record's key names with field indices, and read_record calls
 * the field callback with that index, so every switch below must follow its key list's order.
 * read_model_json first tries the parallel piece reader over a mapped file when the file is large
 * enough; otherwise, or if that yields nothing, it rewinds and reads the text serially through
 * deserialize_model. Both paths share read_model_record, so the record layout exists in one place.
 */
#include "model/model_json_read.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <string_view>

#include "model/list_capacity.hpp"
#include "model/model_json_pieces.hpp"
#include "platform/huge_pages.hpp"
#include "platform/mapped_file.hpp"
#include "support/os_error.hpp"

namespace veko {
namespace {

using json::RecordShape;
using json::required_fields;

// The position of each key is the case number in read_model_record: "name" is 0 and
// "generatedChannels" is 10. Indices 0 to 5 are the ones passed to required_fields.
constexpr std::string_view kModelKeys[] = {"name",  "objects",         "materials",          "triangles",
                                           "bounds", "units",          "degenerateFaces",    "degenerateExamples",
                                           "warnings", "sourceFormat", "generatedChannels"};
constexpr RecordShape kModelShape{"struct Model", "struct Model with 11 elements", kModelKeys,
                                  required_fields({0, 1, 2, 3, 4, 5})};

constexpr std::string_view kTriangleKeys[] = {"positions", "normals", "uvs", "object", "material", "sourceFace"};
// Field order here must match the switch in deserialize_triangle, where index 5 ("sourceFace") is
// taken by the default case.
constexpr RecordShape kTriangleShape{"struct Triangle", "struct Triangle with 6 elements", kTriangleKeys,
                                     required_fields({0, 1, 2, 3, 4, 5})};

constexpr std::string_view kNamedKeys[] = {"id", "name"};
constexpr RecordShape kNamedShape{"struct Named", "struct Named with 2 elements", kNamedKeys,
                                  required_fields({0, 1})};

constexpr std::string_view kLength3 = "an array of length 3";
constexpr std::string_view kLength2 = "an array of length 2";

// Three points or vectors of a triangle: [[x, y, z], [x, y, z], [x, y, z]].
Status read_corners(json::Reader& reader, std::array<Vec3, 3>& out) {
    // Each of the three corners must be an array of exactly three floats, written into
    // out[corner].
    return reader.read_array<3>(kLength3, [&](size_t corner) { return reader.read_f32_array(out[corner], kLength3); });
}

// UV-set number to the corners' (u, v); a set written twice keeps its last corners.
Status read_uv_sets(json::Reader& reader, UvSets& out) {
    // The key bound of the uint32_t maximum keeps the static_cast below from truncating a set
    // number.
    return reader.read_integer_key_map(std::numeric_limits<uint32_t>::max(), "u32", [&](uint64_t set) {
        UvTriple corners{};
        // Corners are read into a local and stored only when the read succeeds, so a failing set
        // is never added to out.
        Status status = reader.read_array<3>(
            kLength3, [&](size_t corner) { return reader.read_f32_array(corners[corner], kLength2); });
        if (status) out.set(static_cast<uint32_t>(set), corners);
        return status;
    });
}

Status read_bounds(json::Reader& reader, Bounds& out) {
    return reader.read_array<2>(kLength2, [&](size_t point) {
        // Point 0 fills min and point 1 fills max.
        return reader.read_f32_array(point == 0 ? out.min : out.max, kLength3);
    });
}

Status read_strings(json::Reader& reader, std::vector<std::string>& out) {
    // The string slot is appended before it is read, so a failure leaves a partial last entry that
    // the caller drops.
    return reader.read_sequence([&](json::Reader& r) { return r.read_string(out.emplace_back()); });
}

// Material id to UV-set number; a key written twice keeps its last value.
Status read_channel_map(json::Reader& reader, std::map<uint64_t, uint32_t>& out) {
    return reader.read_integer_key_map(std::numeric_limits<uint64_t>::max(), "usize", [&](uint64_t material) {
        uint32_t set = 0;
        Status status = reader.read_u32(set);
        if (status) out.insert_or_assign(material, set);
        return status;
    });
}

}  // namespace

Status deserialize_named(json::Reader& reader, Named& out) {
    return reader.read_record(kNamedShape, [&](size_t field) -> Status {
        // Named has only two fields, so any index other than 0 is "name".
        if (field == 0) return reader.read_usize(out.id);
        return reader.read_string(out.name);
    });
}

Status deserialize_named_list(json::Reader& reader, std::vector<Named>& out) {
    return reader.read_sequence([&](json::Reader& r) { return deserialize_named(r, out.emplace_back()); });
}

Status deserialize_triangle(json::Reader& reader, Triangle& out) {
    return reader.read_record(kTriangleShape, [&](size_t field) -> Status {
        switch (field) {
            case 0: return read_corners(reader, out.positions);
            case 1: return read_corners(reader, out.normals);
            case 2: return read_uv_sets(reader, out.uvs);
            case 3: return reader.read_usize(out.object);
            case 4: return reader.read_usize(out.material);
            default: return reader.read_usize(out.sourceFace);
        }
    });
}

Status deserialize_triangle_list(json::Reader& reader, std::vector<Triangle>& out, uint64_t input_size) {
    if (Status s = reader.begin_sequence("a sequence"); !s) return s;
    // The plan sees the whole input's size and the offset where the list begins, so it can size
    // the list from the bytes still ahead.
    ListCapacityPlan plan(input_size, reader.offset());
    for (;;) {
        Result<bool> more = reader.next_element();
        if (!more) return more.failure();
        if (!*more) break;
        // When the plan calls for it, capacity is grown from the count and offset reached so far,
        // and huge pages are advised only over the unused tail past the current elements.
        if (plan.due(out.size(), out.capacity())) {
            out.reserve(plan.capacity_for(out.size(), reader.offset()));
            advise_huge_pages(out.data() + out.size(), (out.capacity() - out.size()) * sizeof(Triangle));
        }
        // The element is built in place, and a failure returns with the partial triangle left at
        // the end of out.
        if (Status s = deserialize_triangle(reader, out.emplace_back()); !s) return s;
    }
    return reader.end_sequence();
}

namespace {

template <class ReadTriangles>
Status read_model_record(json::Reader& reader, Model& out, ReadTriangles&& read_triangles) {
    return reader.read_record(kModelShape, [&](size_t field) -> Status {
        switch (field) {
            case 0: return reader.read_string(out.name);
            case 1: return deserialize_named_list(reader, out.objects);
            case 2: return deserialize_named_list(reader, out.materials);
            // Only the triangle list is delegated, which lets the piece reader replace it while
            // every other field keeps the serial readers.
            case 3: return read_triangles(reader, out.triangles);
            case 4: return read_bounds(reader, out.bounds);
            case 5: return reader.read_string(out.units);
            case 6: return reader.read_usize(out.degenerateFaces);
            case 7: return read_strings(reader, out.degenerateExamples);
            case 8: return read_strings(reader, out.warnings);
            case 9: return reader.read_string(out.sourceFormat);
            default: return read_channel_map(reader, out.generatedChannels);
        }
    });
}

}  // namespace

Status deserialize_model(json::Reader& reader, Model& out, uint64_t input_size) {
    return read_model_record(reader, out, [&](json::Reader& r, std::vector<Triangle>& triangles) {
        return deserialize_triangle_list(r, triangles, input_size);
    });
}

Status deserialize_model_with(json::Reader& reader, Model& out, const TriangleListRead& read_triangles) {
    return read_model_record(reader, out, read_triangles);
}

Result<Model> read_model_json(FileDescriptor file) { return read_model_json(std::move(file), kModelJsonPieceBytes); }

Result<Model> read_model_json(FileDescriptor file, size_t piece_bytes) {
    struct stat info {};
    // A failed fstat or a non-regular file gives 0, which is below any nonzero threshold, so such
    // input is always read serially.
    const uint64_t input_size =
        fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
    // With the default 1 MiB pieces, a file of 2,097,152 bytes takes the parallel path and one
    // byte less is read serially.
    if (input_size >= 2 * static_cast<uint64_t>(piece_bytes)) {
        // Mapped rather than read into a buffer: the text is never held on the heap beside the Model.
        std::optional<Model> fast;
        if (auto mapped = platform::MappedFile::map_whole(file.get(), input_size)) {
            fast = read_model_json_in_pieces(*mapped, piece_bytes);
        }
        if (fast) return std::move(*fast);
        // Rewinding puts the serial reader at byte 0 whatever the descriptor's offset. If the seek
        // fails, the system's error text is returned.
        if (::lseek(file.get(), 0, SEEK_SET) != 0) return fail(last_os_error_text());
    }
    Model model;
    Status status = json::read_whole_document(ByteSource::from_file(std::move(file)), [&](json::Reader& reader) {
        return deserialize_model(reader, model, input_size);
    });
    // On failure the partly filled model is dropped and only the reader's message is returned.
    if (!status) return std::move(status).failure();
    return model;
}

}  // namespace veko
