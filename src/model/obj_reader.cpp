// The OBJ reader. The file streams through in blocks of whole lines; blocks are parsed side by side into
// block-local lists with their face indices as written, and joined in file order, which resolves the indices
// against the element counts at each line. Every result and every failure is the one a line-by-line
// reading would give.
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include "model/obj_reader.hpp"
#include "model/text_lines.hpp"
#include "model/unicode_space.hpp"
#include "support/regular_file.hpp"
#include "support/utf8.hpp"

namespace veko {
namespace {

constexpr size_t kMaterialBufferSize = 8192;

inline bool is_blank(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Tokens of a line at ASCII blanks.
struct Tokens {
    const char* at;
    const char* end;

    std::string_view next() {
        while (at < end && is_blank(*at)) ++at;
        const char* start = at;
        while (at < end && !is_blank(*at)) ++at;
        return {start, static_cast<size_t>(at - start)};
    }
};

bool parse_float(std::string_view token, float& out) {
    const char* first = token.data();
    const char* last = first + token.size();
    if (first < last && *first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, last, out);
    if (ec == std::errc::result_out_of_range && ptr == last) {
        // A well-formed number beyond the float range: its nearest float, infinity or (signed) zero.
        out = std::strtof(std::string(first, last).c_str(), nullptr);
        return true;
    }
    return ec == std::errc() && ptr == last && first < last;
}

struct Numbers {
    int count = 0;  // numbers read; max + 1 when there were more tokens than max
    int bad = -1;   // position of the first token that is not a number, or -1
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

// The line with every other Unicode blank (U+3000 and the like) written as a space into `buffer`, so that
// tokens split where the pre-scan splits them.
std::string_view with_plain_blanks(std::string_view line, std::string& buffer) {
    buffer.clear();
    for (size_t i = 0; i < line.size();) {
        const size_t blank = unicode_space_length(line, i);
        if (blank > 0) {
            buffer += ' ';
            i += blank;
        } else {
            buffer += line[i++];
        }
    }
    return buffer;
}

std::string join_rest(Tokens tokens) {
    std::string joined;
    for (std::string_view token = tokens.next(); !token.empty(); token = tokens.next()) {
        if (!joined.empty()) joined += ' ';
        joined.append(token);
    }
    return joined;
}

// A face corner as written: 1-based or negative indices, 0 for an absent texture or normal index.
struct RawCorner {
    int64_t position = 0;
    int64_t texcoord = 0;
    int64_t normal = 0;
};

// Element counts of a block before one of its lines.
struct LineCounts {
    uint64_t positions = 0;
    uint64_t texcoords = 0;
    uint64_t normals = 0;
};

struct RawFace {
    uint32_t cornerCount = 0;
    LineCounts counts;
};

// One block of whole lines and what parsing it found, up to its first failing line.
struct Block {
    std::string text;
    std::vector<float> positions, texcoords, normals;
    std::vector<RawCorner> corners;  // the faces' corners, then those read on a failing face line
    std::vector<RawFace> faces;
    std::vector<uint64_t> sections;  // an o/g line before face number k of the block
    std::vector<std::string> mtllibNames;
    std::optional<ObjError> error;   // the failing line, after every face of the block
    LineCounts errorCounts;
};

class BlockParser {
public:
    explicit BlockParser(Block& block) : b_(block) {}

    void parse() {
        const char* at = b_.text.data();
        const char* const end = at + b_.text.size();
        while (at < end) {
            const char* line_break = find_line_break(at, end);
            const char* line_end = line_break != nullptr ? line_break : end;
            std::string_view line(at, static_cast<size_t>(line_end - at));
            if (!is_ascii(line)) line = with_plain_blanks(line, wide_line_);
            if (auto error = parse_line(line)) {
                b_.error = error;
                b_.errorCounts = counts();
                return;
            }
            if (line_break == nullptr) break;
            // CR LF is one line end; a lone CR or LF is one too.
            at = line_break + (*line_break == '\r' && line_break + 1 < end && line_break[1] == '\n' ? 2 : 1);
        }
    }

private:
    LineCounts counts() const { return {b_.positions.size() / 3, b_.texcoords.size() / 2, b_.normals.size() / 3}; }

    std::optional<ObjError> parse_line(std::string_view text) {
        if (const size_t hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
        Tokens tokens{text.data(), text.data() + text.size()};
        const std::string_view kind = tokens.next();
        if (kind.empty()) return std::nullopt;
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
                if (kind.size() == 1) b_.sections.push_back(b_.faces.size());
                return std::nullopt;
            case 'm':
                if (kind == "mtllib") {
                    std::string name = join_rest(tokens);
                    if (!name.empty()) b_.mtllibNames.push_back(std::move(name));
                }
                return std::nullopt;
            default:
                return std::nullopt;
        }
    }

    std::optional<ObjError> vertex(Tokens& tokens) {
        float values[7];
        const Numbers numbers = parse_floats(tokens, values, 7);
        // A bad number among x, y, z is a position failure, among the colour components a colour one.
        if (numbers.bad >= 0) return numbers.bad < 3 ? ObjError::PositionParse : ObjError::ColorParse;
        if (numbers.count < 3) return ObjError::PositionParse;
        if (numbers.count == 4 && values[3] == 0.0f) return ObjError::ZeroScaling;
        if (numbers.count == 5 || numbers.count > 6) return ObjError::ColorParse;
        b_.positions.insert(b_.positions.end(), values, values + 3);
        return std::nullopt;
    }

    std::optional<ObjError> texcoord(Tokens& tokens) {
        float values[3] = {0.0f, 0.0f, 0.0f};
        const Numbers numbers = parse_floats(tokens, values, 3);
        if (numbers.bad >= 0 || numbers.count < 1 || numbers.count > 3) return ObjError::TexcoordParse;
        b_.texcoords.push_back(values[0]);
        b_.texcoords.push_back(values[1]);
        return std::nullopt;
    }

    std::optional<ObjError> normal(Tokens& tokens) {
        float values[3];
        const Numbers numbers = parse_floats(tokens, values, 3);
        if (numbers.bad >= 0 || numbers.count != 3) return ObjError::NormalParse;
        b_.normals.insert(b_.normals.end(), values, values + 3);
        return std::nullopt;
    }

    // An index as written: a non-zero integer (an empty optional part reads as 0).
    static bool parse_index(std::string_view digits, bool required, int64_t& out) {
        out = 0;
        if (digits.empty()) return !required;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
        return ec == std::errc() && ptr == digits.data() + digits.size() && out != 0;
    }

    static std::optional<ObjError> corner(std::string_view token, RawCorner& out) {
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
        if (!parse_index(parts[0], true, out.position) || !parse_index(parts[1], false, out.texcoord) ||
            !parse_index(parts[2], false, out.normal)) {
            return ObjError::FaceParse;
        }
        return std::nullopt;
    }

    std::optional<ObjError> face(Tokens& tokens) {
        const size_t first = b_.corners.size();
        for (std::string_view token = tokens.next(); !token.empty(); token = tokens.next()) {
            RawCorner raw;
            if (auto error = corner(token, raw)) return error;  // the corners before it stay for the join
            b_.corners.push_back(raw);
        }
        const size_t count = b_.corners.size() - first;
        if (count < 3) return ObjError::InvalidPolygon;
        b_.faces.push_back(RawFace{static_cast<uint32_t>(count), counts()});
        return std::nullopt;
    }

    Block& b_;
    std::string wide_line_;
};

// Joins parsed blocks in file order into the file's geometry.
class BlockJoiner {
public:
    // False once a failure has been found (later blocks are then ignored).
    bool join(Block& block) {
        if (error_) return false;
        const LineCounts base = totals();
        append(geometry_.positions, block.positions);
        append(geometry_.texcoords, block.texcoords);
        append(geometry_.normals, block.normals);
        size_t next_section = 0;
        size_t corner = 0;
        for (size_t k = 0; k < block.faces.size(); ++k) {
            for (; next_section < block.sections.size() && block.sections[next_section] == k; ++next_section) section();
            const RawFace& face = block.faces[k];
            ObjMesh& mesh = current_mesh();
            const LineCounts at_line = shifted(base, face.counts);
            for (uint32_t c = 0; c < face.cornerCount; ++c, ++corner) {
                if (!resolve(block.corners[corner], at_line)) return false;
            }
            mesh.faceVertexCounts.push_back(face.cornerCount);
            ++mesh.faceCount;
        }
        for (; next_section < block.sections.size(); ++next_section) section();
        for (const std::string& name : block.mtllibNames) geometry_.mtllibNames.push_back(name);
        if (block.error) {
            // Corners read on the failing line were resolved before the line failed.
            const LineCounts at_line = shifted(base, block.errorCounts);
            for (; corner < block.corners.size(); ++corner) {
                if (!resolve(block.corners[corner], at_line)) return false;
            }
            error_ = block.error;
            return false;
        }
        return true;
    }

    std::optional<ObjError> error() const { return error_; }

    ObjGeometry finish() {
        for (auto& mesh : geometry_.meshes) {
            bool all_triangles = true;
            for (uint32_t count : mesh.faceVertexCounts) all_triangles = all_triangles && count == 3;
            if (all_triangles) mesh.faceVertexCounts = {};
        }
        return std::move(geometry_);
    }

private:
    template <class T>
    static void append(std::vector<T>& to, const std::vector<T>& from) {
        to.insert(to.end(), from.begin(), from.end());
    }

    LineCounts totals() const {
        return {geometry_.positions.size() / 3, geometry_.texcoords.size() / 2, geometry_.normals.size() / 3};
    }
    static LineCounts shifted(const LineCounts& base, const LineCounts& local) {
        return {base.positions + local.positions, base.texcoords + local.texcoords, base.normals + local.normals};
    }

    // A written index against `count` elements so far; false when it lies outside them.
    static bool resolve_index(int64_t value, uint64_t count, uint32_t& index) {
        const int64_t resolved = value > 0 ? value - 1 : static_cast<int64_t>(count) + value;
        if (resolved < 0 || static_cast<uint64_t>(resolved) >= count || resolved >= int64_t{kNoObjIndex}) return false;
        index = static_cast<uint32_t>(resolved);
        return true;
    }

    bool resolve(const RawCorner& raw, const LineCounts& at_line) {
        uint32_t position = 0, texcoord = kNoObjIndex, normal = kNoObjIndex;
        if (!resolve_index(raw.position, at_line.positions, position)) {
            error_ = ObjError::FaceVertexOutOfBounds;
            return false;
        }
        if (raw.texcoord != 0 && !resolve_index(raw.texcoord, at_line.texcoords, texcoord)) {
            error_ = ObjError::FaceTexcoordOutOfBounds;
            return false;
        }
        if (raw.normal != 0 && !resolve_index(raw.normal, at_line.normals, normal)) {
            error_ = ObjError::FaceNormalOutOfBounds;
            return false;
        }
        geometry_.positionIndices.push_back(position);
        geometry_.texcoordIndices.push_back(texcoord);
        geometry_.normalIndices.push_back(normal);
        return true;
    }

    ObjMesh& current_mesh() {
        if (geometry_.meshes.empty()) geometry_.meshes.emplace_back().firstCorner = geometry_.positionIndices.size();
        return geometry_.meshes.back();
    }

    // An o/g line: the faces after it form a new mesh.
    void section() {
        if (!geometry_.meshes.empty() && geometry_.meshes.back().faceCount == 0) return;
        geometry_.meshes.emplace_back().firstCorner = geometry_.positionIndices.size();
    }

    ObjGeometry geometry_;
    std::optional<ObjError> error_;
};

// Hands out blocks of whole lines (the last one may lack its line end), no further than `limit` bytes into
// the file; a byte-order mark at the start of the file is left out.
class BlockSource {
public:
    BlockSource(int fd, uint64_t limit, size_t block_size) : fd_(fd), left_(limit), block_size_(block_size) {}

    // The next block, or nothing at the end of the file or after a failed read.
    std::optional<std::string> next() {
        if (done_) return std::nullopt;
        std::string block = std::move(carry_);
        carry_.clear();
        for (;;) {
            const size_t had = block.size();
            const size_t want = static_cast<size_t>(std::min<uint64_t>(block_size_, left_));
            block.resize(had + want);
            const Result<size_t> got = want == 0 ? Result<size_t>(size_t{0}) : read_some(fd_, block.data() + had, want);
            if (!got) {
                failed_ = true;
                done_ = true;
                return std::nullopt;
            }
            block.resize(had + *got);
            left_ -= *got;
            if (first_) {
                // Read on while the bytes so far could still be the start of a byte-order mark.
                if (*got != 0 && block.size() < kUtf8ByteOrderMark.size() && kUtf8ByteOrderMark.starts_with(block)) continue;
                first_ = false;
                if (block.starts_with(kUtf8ByteOrderMark)) block.erase(0, kUtf8ByteOrderMark.size());
            }
            if (*got == 0) {
                done_ = true;
                if (block.empty()) return std::nullopt;
                return block;
            }
            // A CR that ends a block and an LF that starts the next give an empty line between them, which
            // changes nothing.
            const size_t line_end = block.find_last_of("\r\n");
            if (line_end == std::string::npos) continue;  // a line longer than a block: read on
            carry_.assign(block, line_end + 1);
            block.resize(line_end + 1);
            return block;
        }
    }

    bool failed() const { return failed_; }

private:
    int fd_;
    uint64_t left_;
    size_t block_size_;
    std::string carry_;
    bool first_ = true;
    bool done_ = false;
    bool failed_ = false;
};

// Why an opened material file cannot be read (a failed open, a folder), or nothing. A file that is neither
// a regular file nor a folder sets `result.inputFailure`: reading it could wait or run forever.
std::optional<ObjError> material_file_fault(const Result<OpenedInput>& opened, const std::string& path,
                                            ObjReadResult& result) {
    if (!opened) return ObjError::OpenFileFailed;
    if (opened->kind == InputKind::Directory) return ObjError::ReadError;  // what reading a folder gives
    if (opened->kind == InputKind::Other) result.inputFailure = not_a_regular_file_text(path);
    return std::nullopt;
}

std::optional<ObjError> read_material_file(int fd, uint64_t limit, std::vector<std::string>& names) {
    std::optional<ObjError> error;
    bool read_failed = false;
    std::string wide_line;
    const Status status = scan_lines(fd, limit, kMaterialBufferSize, read_failed,
                                     [&](std::string_view text) -> Status {
        if (!is_ascii(text)) text = with_plain_blanks(text, wide_line);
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
    if (read_failed) return ObjError::ReadError;
    if (!status) return error;
    return std::nullopt;
}

// The geometry of an open OBJ file, or its first failure in file order.
Result<ObjGeometry> read_geometry(int fd, uint64_t limit, size_t block_size, const std::atomic<bool>* abandon) {
    BlockSource source(fd, limit, std::max<size_t>(block_size, 1));
    BlockJoiner joiner;
    std::atomic<bool> stop = false;
    const size_t in_flight = 2 * static_cast<size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    tbb::parallel_pipeline(
        in_flight,
        tbb::make_filter<void, Block*>(tbb::filter_mode::serial_in_order,
                                       [&](tbb::flow_control& control) -> Block* {
                                           std::optional<std::string> text;
                                           const bool abandoned = abandon != nullptr && abandon->load();
                                           if (!stop.load(std::memory_order_relaxed) && !abandoned) text = source.next();
                                           if (!text) {
                                               control.stop();
                                               return nullptr;
                                           }
                                           Block* block = new Block;
                                           block->text = std::move(*text);
                                           return block;
                                       }) &
            tbb::make_filter<Block*, Block*>(tbb::filter_mode::parallel,
                                             [](Block* block) {
                                                 BlockParser(*block).parse();
                                                 block->text = {};
                                                 return block;
                                             }) &
            tbb::make_filter<Block*, void>(tbb::filter_mode::serial_in_order, [&](Block* block) {
                if (!joiner.join(*block)) stop.store(true, std::memory_order_relaxed);
                delete block;
            }));
    if (joiner.error()) return fail(std::string(obj_error_text(*joiner.error())));
    if (source.failed()) return fail(std::string(obj_error_text(ObjError::ReadError)));
    return joiner.finish();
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
    return "generic failure";
}

ObjReadResult read_obj(const std::string& path, size_t block_size, const std::atomic<bool>* abandon,
                       const ObjInputBounds& bounds) {
    ObjReadResult result;
    Result<RegularFile> model_file = open_regular_file(path);
    if (!model_file) {
        result.geometry = fail(std::string(obj_error_text(ObjError::OpenFileFailed)));
        return result;
    }
    result.geometry = read_geometry(model_file->file.get(), std::min(bounds.modelBytes, model_file->size), block_size, abandon);
    model_file->file.close();
    if (!result.geometry) return result;

    // Every material file is checked and its size taken before any is read, so that their total is known up
    // front. Checking stops at the first that cannot be read, as reading would. Each is closed again at once
    // (an OBJ may name many) and read later no further than the size seen here.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    struct MaterialFile {
        std::string path;
        uint64_t size = 0;
    };
    std::vector<MaterialFile> material_files;
    std::optional<ObjError> unreadable;
    uint64_t total = 0;
    for (const std::string& name : result.geometry->mtllibNames) {
        const std::string material_path = (folder / name).string();
        Result<OpenedInput> opened = open_input(material_path);
        unreadable = material_file_fault(opened, material_path, result);
        if (result.inputFailure) return result;
        if (unreadable) break;
        total = opened->size > UINT64_MAX - total ? UINT64_MAX : total + opened->size;
        material_files.push_back(MaterialFile{material_path, opened->size});
    }
    if (!material_files.empty() && bounds.materialFiles) {
        if (Status allowed = bounds.materialFiles(total); !allowed) {
            result.inputFailure = allowed.error();
            return result;
        }
    }
    std::optional<ObjError> material_error;
    for (const MaterialFile& file : material_files) {
        Result<OpenedInput> opened = open_input(file.path);
        material_error = material_file_fault(opened, file.path, result);
        if (result.inputFailure) return result;
        if (!material_error) material_error = read_material_file(opened->file.get(), std::min(file.size, opened->size), result.materialNames);
        if (material_error) break;
    }
    if (!material_error) material_error = unreadable;  // the files read before the unreadable one were sound
    if (material_error) {
        result.materialError = material_error;
        result.materialNames.clear();
    }
    return result;
}

}  // namespace veko
