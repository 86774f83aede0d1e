/*
 * Reads a bake job file into Options. kKeys gives each field's key by index, kOptionsShape
 * describes the record to json::Reader::read_record, and read_field maps each field index the
 * reader hands back to the reader call that fills that member. The map switches are reached
 * through the map-kind table instead of by name. read_job_options reads one whole document from a
 * file; read_job_options_at opens the path first.
 */
#include "job/options_reader.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "job/map_kinds.hpp"
#include "support/byte_source.hpp"
#include "support/debug_check.hpp"

namespace veko {
namespace {

// Index order must match the Options declaration and the case numbers in read_field. Keys 23 to 30
// must also equal jobKeys in kMapKinds.
constexpr std::array<std::string_view, kOptionsFieldCount> kKeys = {
    "jobId",          "modelPath",        "output",
    "cancelPath",     "device",           "objects",
    "materials",      "channels",         "resolution",
    "samples",        "thicknessSamples", "aoStrength",
    "aoContrast",     "thicknessStrength", "thicknessContrast",
    "curvatureConvexStrength", "curvatureConcaveStrength", "denoise",
    "oidnDir",        "aoDistance",       "distance",
    "margin",         "selfOnly",         "ao",
    "uv",             "id",               "normal",
    "worldNormal",    "curvature",        "position",
    "thickness",      "bits",
};

// Indices not listed may be absent: 10 to 19 (thicknessSamples through aoDistance) and 26 to 30
// (normal through thickness).
constexpr json::RecordShape kOptionsShape{
    "struct Options",
    "struct Options with 32 elements",
    kKeys,
    json::required_fields({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 20, 21, 22, 23, 24, 25, 31}),
    &match_options_key,
};

// An optional value: null (or an absent field) is none.
template <class T, class ReadValue>
Status read_optional(json::Reader& reader, std::optional<T>& out, ReadValue read_value) {
    // Null is tested first; only a non-null value is handed to read_value.
    Result<bool> null = reader.read_null();
    if (!null) return null.failure();
    if (*null) {
        out.reset();
        return {};
    }
    T value{};
    // The value is read into a local and moved in only on success, so a failed read leaves out as
    // it was.
    if (Status s = read_value(value); !s) return s;
    out = std::move(value);
    return {};
}

Status read_optional_f32(json::Reader& reader, std::optional<float>& out) {
    return read_optional(reader, out, [&](float& v) { return reader.read_f32(v); });
}

Status read_indices(json::Reader& reader, std::vector<uint64_t>& out) {
    // Cleared first so the vector holds only this value's elements, each read as an unsigned
    // index.
    out.clear();
    return reader.read_sequence([&](json::Reader& r) -> Status {
        uint64_t index = 0;
        if (Status s = r.read_usize(index); !s) return s;
        out.push_back(index);
        return {};
    });
}

Status read_field(json::Reader& reader, Options& out, size_t field) {
    switch (field) {
        case 0: return reader.read_string(out.jobId);
        case 1: return reader.read_string(out.modelPath, "path string");
        case 2: return reader.read_string(out.output, "path string");
        case 3: return reader.read_string(out.cancelPath, "path string");
        case 4: return reader.read_u32(out.device);
        case 5: return read_indices(reader, out.objects);
        case 6: return read_indices(reader, out.materials);
        case 7:
            // Cleared, then filled with insert_or_assign, so a material key repeated within the
            // map keeps its last set number.
            out.channels.clear();
            return reader.read_integer_key_map(std::numeric_limits<uint64_t>::max(), "usize",
                                               [&](uint64_t material) -> Status {
                                                   uint32_t set = 0;
                                                   if (Status s = reader.read_u32(set); !s) return s;
                                                   out.channels.insert_or_assign(material, set);
                                                   return {};
                                               });
        case 8: return reader.read_u32(out.resolution);
        case 9: return reader.read_u32(out.samples);
        case 10:
            return read_optional(reader, out.thicknessSamples, [&](uint32_t& v) { return reader.read_u32(v); });
        case 11: return read_optional_f32(reader, out.aoStrength);
        case 12: return read_optional_f32(reader, out.aoContrast);
        case 13: return read_optional_f32(reader, out.thicknessStrength);
        case 14: return read_optional_f32(reader, out.thicknessContrast);
        case 15: return read_optional_f32(reader, out.curvatureConvexStrength);
        case 16: return read_optional_f32(reader, out.curvatureConcaveStrength);
        case 17: return reader.read_bool(out.denoise);
        case 18:
            return read_optional(reader, out.oidnDir, [&](std::string& v) { return reader.read_string(v); });
        case 19: return read_optional_f32(reader, out.aoDistance);
        case 20: return reader.read_f32(out.distance);
        case 21: return reader.read_u32(out.margin);
        case 22: return reader.read_bool(out.selfOnly);
        case 23: case 24: case 25: case 26: case 27: case 28: case 29: case 30: {
            // The map switches, each found through its row of the map-kind table.
            const MapKind* kind = map_kind_for_job_key(kKeys[field]);
            VEKO_DCHECK(kind != nullptr);
            return reader.read_bool(out.*kind->flag);
        }
        // The only index left is 31, bits.
        default: return reader.read_u8(out.bits);
    }
}

}  // namespace

size_t match_options_key(std::string_view key) {
    // Linear, exact and case-sensitive; "JobId" gives 32.
    for (size_t i = 0; i < kKeys.size(); ++i) {
        if (kKeys[i] == key) return i;
    }
    return kOptionsFieldCount;
}

std::string_view expect_options_struct() { return kOptionsShape.name; }

Status deserialize_options(json::Reader& reader, Options& out) {
    return reader.read_record(kOptionsShape, [&](size_t field) { return read_field(reader, out, field); });
}

Result<Options> read_job_options(FileDescriptor file) {
    Options options;
    Status s = json::read_whole_document(ByteSource::from_file(std::move(file)),
                                         [&](json::Reader& reader) { return deserialize_options(reader, options); });
    if (!s) return s.failure();
    return options;
}

Result<Options> read_job_options_at(const std::string& path) {
    Result<FileDescriptor> file = open_for_reading(path);
    if (!file) return file.failure();
    return read_job_options(std::move(*file));
}

}  // namespace veko
