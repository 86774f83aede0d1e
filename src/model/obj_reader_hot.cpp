/*
 * Reads an OBJ file in one pass: scan_lines hands each line to ObjParser::line, which appends
 * positions, texcoords and normals to a single ObjGeometry and resolves every face corner's
 * indices at once against the element counts read so far. A failing line makes the callback return
 * a failed Status, and its ObjError becomes the geometry's failure text. After finish(), each
 * mtllib name is resolved beside the OBJ file and its MTL file scanned for newmtl names. The size
 * hint only reserves capacity.
 */
#include <charconv>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "model/obj_reader.hpp"
#include "model/text_lines.hpp"
#include "support/utf8.hpp"

namespace veko {
namespace {

// 256 KiB, the buffer size handed to scan_lines for both the OBJ file and its MTL files.
constexpr size_t kReadBufferSize = 1 << 18;

// Space plus tab, LF, VT, FF and CR (0x09 to 0x0D); other bytes, including non-ASCII blanks, are
// token characters.
inline bool is_blank(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Tokens of a line at ASCII blanks.
struct Tokens {
    const char* at;
    const char* end;

    // Skips blanks, then returns the run up to the next blank; an empty view means the line is
    // used up, which ends every token loop. For "  f 1 2" the calls give "f", "1", "2", then "".
    std::string_view next() {
        while (at < end && is_blank(*at)) ++at;
        const char* start = at;
        while (at < end && !is_blank(*at)) ++at;
        return {start, static_cast<size_t>(at - start)};
    }
};

// One leading '+' is skipped because from_chars rejects it; the whole token must be consumed, so
// "1.5x" fails, and a lone "+" fails on first < last. A value outside the float range makes
// from_chars report an error, so it fails like a bad number.
bool parse_float(std::string_view token, float& out) {
    const char* first = token.data();
    const char* last = first + token.size();
    if (first < last && *first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && ptr == last && first < last;
}

struct Numbers {
    int count = 0;     // numbers read; max + 1 when there were more tokens than max
    int bad = -1;      // position of the first token that is not a number, or -1
};

// Reads up to `max` numbers of the rest of a line.
Numbers parse_floats(Tokens& tokens, float* out, int max) {
    Numbers numbers;
    for (std::string_view token = tokens.next(); !token.empty(); token = tokens.next()) {
        if (numbers.count == max) {
            numbers.count = max + 1;
            return numbers;
        }
        if (!parse_float(token, out[numbers.count])) {
            numbers.bad = numbers.count;
            return numbers;
        }
        ++numbers.count;
    }
    return numbers;
}

// Takes the tokens by value, so the caller's cursor does not move; "mtllib  a   b.mtl" gives "a
// b.mtl".
std::string join_rest(Tokens tokens) {
    std::string joined;
    for (std::string_view token = tokens.next(); !token.empty(); token = tokens.next()) {
        if (!joined.empty()) joined += ' ';
        joined.append(token);
    }
    return joined;
}

// Builds one ObjGeometry from lines fed in file order; indices are resolved when their face line
// is read, so a face may only refer to elements on earlier lines. Call finish() once, after the
// last line.
class ObjParser {
public:
    explicit ObjParser(const ObjSizeHint& hint) {
        geometry_.positions.reserve(3 * hint.positions);
        geometry_.texcoords.reserve(2 * hint.texcoords);
        geometry_.normals.reserve(3 * hint.normals);
        // Three corners per face assumes triangles; polygons simply grow the lists past the
        // reservation.
        geometry_.positionIndices.reserve(3 * hint.faces);
        geometry_.texcoordIndices.reserve(3 * hint.faces);
        geometry_.normalIndices.reserve(3 * hint.faces);
    }

    // Moves the geometry out, so the parser holds nothing afterwards. Meshes whose faces are all
    // triangles drop their per-face counts.
    Result<ObjGeometry> finish() {
        for (auto& mesh : geometry_.meshes) {
            if (all_triangles(mesh)) mesh.faceVertexCounts = {};
        }
        return std::move(geometry_);
    }

    std::optional<ObjError> line(std::string_view text) {
        // The comment is cut before tokenising, so "v 1 2 3 # note" parses, and a '#' inside an
        // mtllib name cuts the name.
        if (const size_t hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
        Tokens tokens{text.data(), text.data() + text.size()};
        const std::string_view kind = tokens.next();
        if (kind.empty()) return std::nullopt;
        // Only v, vt, vn, f, o, g and mtllib act; any other first token, such as "vp", "usemtl" or
        // "fo", leaves the geometry unchanged.
        switch (kind[0]) {
            case 'v':
                if (kind.size() == 1) return vertex(tokens);
                if (kind == "vt") return texcoord(tokens);
                if (kind == "vn") return normal(tokens);
                return std::nullopt;
            case 'f':
                if (kind.size() == 1) return face(tokens);
                return std::nullopt;
            case 'o':
            case 'g':
                if (kind.size() == 1) new_section();
                return std::nullopt;
            case 'm':
                if (kind == "mtllib") {
                    std::string name = join_rest(tokens);
                    if (!name.empty()) geometry_.mtllibNames.push_back(std::move(name));
                }
                return std::nullopt;
            default:
                return std::nullopt;
        }
    }

private:
    static bool all_triangles(const ObjMesh& mesh) {
        for (uint32_t count : mesh.faceVertexCounts) {
            if (count != 3) return false;
        }
        return true;
    }

    // Accepted counts are 3 (x y z), 4 with non-zero w, and 6 (x y z r g b); w and colour are
    // dropped. For example, "v 1 2 3 0" gives ZeroScaling, "v 1 2 3 4 5" ColorParse, and "v 1 2 3
    // x" ColorParse because the bad token is at position 3.
    std::optional<ObjError> vertex(Tokens& tokens) {
        float values[7];
        const Numbers numbers = parse_floats(tokens, values, 7);
        // A bad number among x, y, z is a position failure, among the colour components a colour one.
        if (numbers.bad >= 0) return numbers.bad < 3 ? ObjError::PositionParse : ObjError::ColorParse;
        const int count = numbers.count;
        if (count < 3) return ObjError::PositionParse;
        if (count == 4 && values[3] == 0.0f) return ObjError::ZeroScaling;
        if (count == 5 || count > 6) return ObjError::ColorParse;
        geometry_.positions.insert(geometry_.positions.end(), values, values + 3);
        return std::nullopt;
    }

    std::optional<ObjError> texcoord(Tokens& tokens) {
        // Zero-filled so that "vt 0.5" stores (0.5, 0); a third number is read but dropped.
        float values[3] = {0.0f, 0.0f, 0.0f};
        const Numbers numbers = parse_floats(tokens, values, 3);
        if (numbers.bad >= 0 || numbers.count < 1 || numbers.count > 3) return ObjError::TexcoordParse;
        geometry_.texcoords.push_back(values[0]);
        geometry_.texcoords.push_back(values[1]);
        return std::nullopt;
    }

    std::optional<ObjError> normal(Tokens& tokens) {
        float values[3];
        const Numbers numbers = parse_floats(tokens, values, 3);
        if (numbers.bad >= 0 || numbers.count != 3) return ObjError::NormalParse;
        geometry_.normals.insert(geometry_.normals.end(), values, values + 3);
        return std::nullopt;
    }

    // A 1-based or negative (relative) index against `count` elements so far.
    static std::optional<ObjError> resolve(std::string_view digits, size_t count, ObjError out_of_bounds,
                                           uint32_t& index) {
        if (digits.empty()) return ObjError::FaceParse;
        int64_t value = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec != std::errc() || ptr != digits.data() + digits.size() || value == 0) return ObjError::FaceParse;
        const int64_t resolved = value > 0 ? value - 1 : static_cast<int64_t>(count) + value;
        if (resolved < 0 || static_cast<uint64_t>(resolved) >= count || resolved >= int64_t{kNoObjIndex}) {
            return out_of_bounds;
        }
        index = static_cast<uint32_t>(resolved);
        return std::nullopt;
    }

    // Splits at up to two slashes into position, texture and normal parts; "1//3" leaves an empty
    // texture part, and "1/2/3/4" is FaceParse.
    std::optional<ObjError> corner(std::string_view token) {
        std::string_view parts[3];
        size_t part_count = 0;
        size_t start = 0;
        for (;;) {
            const size_t slash = token.find('/', start);
            if (part_count == 3) return ObjError::FaceParse;
            parts[part_count++] = token.substr(start, slash == std::string_view::npos ? slash : slash - start);
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
        // Absent texture or normal indices stay kNoObjIndex.
        uint32_t position = 0, texture = kNoObjIndex, normal_index = kNoObjIndex;
        if (auto error = resolve(parts[0], geometry_.positions.size() / 3, ObjError::FaceVertexOutOfBounds, position)) {
            return error;
        }
        if (part_count > 1 && !parts[1].empty()) {
            if (auto error = resolve(parts[1], geometry_.texcoords.size() / 2, ObjError::FaceTexcoordOutOfBounds, texture)) {
                return error;
            }
        }
        if (part_count > 2 && !parts[2].empty()) {
            if (auto error = resolve(parts[2], geometry_.normals.size() / 3, ObjError::FaceNormalOutOfBounds, normal_index)) {
                return error;
            }
        }
        geometry_.positionIndices.push_back(position);
        geometry_.texcoordIndices.push_back(texture);
        geometry_.normalIndices.push_back(normal_index);
        return std::nullopt;
    }

    std::optional<ObjError> face(Tokens& tokens) {
        // Taken before the corners so that faces before any o/g line open the first mesh.
        ObjMesh& mesh = current_mesh();
        uint32_t count = 0;
        for (std::string_view token = tokens.next(); !token.empty(); token = tokens.next()) {
            if (auto error = corner(token)) return error;
            ++count;
        }
        // "f 1 2" is refused.
        if (count < 3) return ObjError::InvalidPolygon;
        mesh.faceVertexCounts.push_back(count);
        ++mesh.faceCount;
        return std::nullopt;
    }

    ObjMesh& current_mesh() {
        if (geometry_.meshes.empty()) add_mesh();
        return geometry_.meshes.back();
    }

    // Consecutive o/g lines with no face between them share one mesh, so empty meshes are never
    // added.
    void new_section() {
        if (geometry_.meshes.empty() || geometry_.meshes.back().faceCount > 0) add_mesh();
    }

    // A new mesh's corners start at the current end of the corner lists.
    void add_mesh() { geometry_.meshes.emplace_back().firstCorner = geometry_.positionIndices.size(); }

    ObjGeometry geometry_;
};

// Opens a file for the reader; -1 on failure.
int open_for_reading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

// Appends the newmtl names of one MTL file to `names`, which read_obj shares across files, so
// names keep mtllib order. Other statements are ignored, and a newmtl without a name is
// MaterialParse.
std::optional<ObjError> read_material_file(const std::string& path, std::vector<std::string>& names) {
    const int fd = open_for_reading(path);
    if (fd < 0) return ObjError::OpenFileFailed;
    std::optional<ObjError> error;
    int read_error = 0;
    // The Status text is empty; `error` records which failure ended the scan.
    const Status status = scan_lines(fd, kReadBufferSize, read_error, [&](std::string_view text) -> Status {
        if (const size_t hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
        Tokens tokens{text.data(), text.data() + text.size()};
        if (tokens.next() != "newmtl") return {};
        std::string name = join_rest(tokens);
        if (name.empty()) {
            error = ObjError::MaterialParse;
            return fail("");
        }
        names.push_back(utf8_lossy(name));
        return {};
    });
    ::close(fd);
    // A read failure is reported ahead of any parse failure.
    if (read_error != 0) return ObjError::ReadError;
    if (!status) return error;
    return std::nullopt;
}

}  // namespace

std::string_view obj_error_text(ObjError error) {
    switch (error) {
        case ObjError::OpenFileFailed: return "open file failed";
        case ObjError::ReadError: return "read error";
        case ObjError::UnrecognizedCharacter: return "unrecognized character";
        case ObjError::PositionParse: return "position parse error";
        case ObjError::ZeroScaling: return "scaling (w) by zero";
        case ObjError::ColorParse: return "color parse error (too many or too few components)";
        case ObjError::NormalParse: return "normal parse error";
        case ObjError::TexcoordParse: return "texcoord parse error";
        case ObjError::FaceParse: return "face parse error";
        case ObjError::MaterialParse: return "material parse error";
        case ObjError::InvalidObjectName: return "invalid object name";
        case ObjError::InvalidPolygon: return "invalid polygon";
        case ObjError::FaceVertexOutOfBounds: return "face vertex index out of bounds";
        case ObjError::FaceTexcoordOutOfBounds: return "face texcoord index out of bounds";
        case ObjError::FaceNormalOutOfBounds: return "face normal index out of bounds";
        case ObjError::FaceColorOutOfBounds: return "face vertex color index out of bounds";
        case ObjError::InvalidLoadOptions: return "mutually exclusive load options";
        case ObjError::GenericFailure: return "generic failure";
    }
    // Reached only for a value outside the listed enumerators.
    return "generic failure";
}

// Gives the geometry or its first failing line's text; material names are read only when the
// geometry succeeded.
ObjReadResult read_obj(const std::string& path, const ObjSizeHint& hint) {
    ObjReadResult result;
    const int fd = open_for_reading(path);
    if (fd < 0) {
        result.geometry = fail(std::string(obj_error_text(ObjError::OpenFileFailed)));
        return result;
    }
    ObjParser parser(hint);
    std::optional<ObjError> error;
    int read_error = 0;
    const Status status = scan_lines(fd, kReadBufferSize, read_error, [&](std::string_view text) -> Status {
        error = parser.line(text);
        return error ? fail("") : Status{};
    });
    ::close(fd);
    // A read failure replaces whatever parse failure was seen.
    if (read_error != 0) error = ObjError::ReadError;
    if (!status) {
        // GenericFailure covers a failed scan with no ObjError recorded.
        result.geometry = fail(std::string(obj_error_text(error.value_or(ObjError::GenericFailure))));
        return result;
    }
    result.geometry = parser.finish();

    // Names join onto the OBJ file's folder with std::filesystem's operator/, so an absolute name
    // replaces the folder.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (const std::string& name : result.geometry->mtllibNames) {
        // The first failing material file stops the loop and clears every name, including those
        // from files read before it.
        if (auto material_error = read_material_file((folder / name).string(), result.materialNames)) {
            result.materialError = material_error;
            result.materialNames.clear();
            break;
        }
    }
    return result;
}

}  // namespace veko
