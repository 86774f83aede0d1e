/*
 * Reads an OBJ file and records, for each face line, the object group and usemtl material in force
 * and which corners carry texture and normal indices. scan_obj_file opens the file and passes each
 * line to a Scanner through scan_lines. The Scanner holds the current object and material as state
 * that later f lines pick up, so lines must arrive in file order. If scan_lines reports a failure,
 * that failure is returned in place of the scan.
 */
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "model/obj_scan.hpp"
#include "model/text_lines.hpp"
#include "model/unicode_space.hpp"
#include "support/regular_file.hpp"
#include "support/utf8.hpp"

namespace veko {
namespace {

// Buffer size in bytes that scan_lines reads through.
constexpr size_t kScanBufferSize = 8192;

// The remaining tokens of a line joined with one blank.
std::string join_tokens(std::string_view rest) {
    std::string joined;
    // next_unicode_token moves rest past each token, and an empty token ends the loop. So "usemtl
    // a  b" gives "a b", and a line with no arguments gives "".
    for (std::string_view token = next_unicode_token(rest); !token.empty(); token = next_unicode_token(rest)) {
        if (!joined.empty()) joined += ' ';
        joined.append(token);
    }
    return joined;
}

// Whether the texture part (1) and the normal part (2) of a face corner token are present and non-empty.
void corner_parts(std::string_view token, bool& texture, bool& normal) {
    // Example: "3/4/5" gives first=1 and second=3, so the texture span [2,3) and the normal span
    // [4,5) are both non-empty. "3//5" has texture_end == first+1, so texture is false. "3" has no
    // slash, so both are false.
    const size_t first = token.find('/');
    texture = normal = false;
    if (first == std::string_view::npos) return;
    const size_t second = token.find('/', first + 1);
    const size_t texture_end = second == std::string_view::npos ? token.size() : second;
    texture = texture_end > first + 1;
    if (second == std::string_view::npos) return;
    const size_t third = token.find('/', second + 1);
    const size_t normal_end = third == std::string_view::npos ? token.size() : third;
    normal = normal_end > second + 1;
}

class Scanner {
public:
    // Checks the encoding, drops the comment, then dispatches on the first token; lines of other
    // kinds succeed with no effect.
    Status line(std::string_view text) {
        if (is_ascii(text)) {
            // Geometry lines (v, vt, vn, ...) are most of a file and never matter here.
            size_t i = 0;
            while (i < text.size() && (text[i] == ' ' || (text[i] >= 0x09 && text[i] <= 0x0D))) ++i;
            // The test runs before comments are stripped and catches every keyword beginning with
            // v, not just v, vt and vn.
            if (i < text.size() && text[i] == 'v') return {};
        } else if (!is_valid_utf8(text)) {
            // Only non-ASCII lines need this check before tokenizing.
            return fail("stream did not contain valid UTF-8");
        }
        const size_t hash = text.find('#');
        // Everything from the first '#' is dropped, so "f 1 2 3 # x" keeps three corners and "g
        // a#b" names the group "a".
        if (hash != std::string_view::npos) text = text.substr(0, hash);
        std::string_view rest = text;
        const std::string_view kind = next_unicode_token(rest);
        if (kind == "f") return face(rest);
        if (kind == "o" || kind == "g") {
            // Each o or g line appends a new entry, even for a repeated or empty name, and later
            // faces point at it.
            scan_.objects.push_back(join_tokens(rest));
            current_object_ = static_cast<uint32_t>(scan_.objects.size() - 1);
        } else if (kind == "usemtl") {
            use_material(join_tokens(rest));
        } else if (kind == "mtllib") {
            std::string name = join_tokens(rest);
            // Empty arguments are dropped; repeated names are kept.
            if (!name.empty()) scan_.mtllibNames.push_back(std::move(name));
        }
        return {};
    }

    // Moves the result out, so call it once, after the last line.
    ObjScan take() { return std::move(scan_); }

private:
    Status face(std::string_view rest) {
        ObjFaceRecord record;
        record.object = current_object_;
        record.material = current_material_;
        bool all_uv = true;
        size_t count = 0;
        for (std::string_view token = next_unicode_token(rest); !token.empty(); token = next_unicode_token(rest)) {
            // Only the first three corners are inspected because hasNormal has three slots.
            // Counting continues, so a fourth corner makes count 4 and rejects the face.
            if (count < 3) {
                bool texture, normal;
                corner_parts(token, texture, normal);
                // One corner without a texture index makes hasUV false.
                all_uv = all_uv && texture;
                record.hasNormal[count] = normal;
            }
            ++count;
        }
        if (count != 3) {
            // The number reported is the count of faces accepted so far, so a bad face after 10
            // good ones reports 10.
            return fail("源面 " + std::to_string(scan_.faces.size()) + " 不是三角形，请三角化后导出");
        }
        record.hasUV = all_uv;
        scan_.faces.push_back(record);
        return {};
    }

    void use_material(std::string name) {
        // An empty usemtl argument switches back to no material.
        if (name.empty()) {
            current_material_ = kNoObjMaterial;
            return;
        }
        // A new name gets the next index in usemtlNames, and a repeated name reuses its first
        // index. So "a, b, a" yields indices 0, 1, 0, with two names stored.
        auto [it, added] = material_index_.try_emplace(name, static_cast<int32_t>(scan_.usemtlNames.size()));
        if (added) scan_.usemtlNames.push_back(std::move(name));
        current_material_ = it->second;
    }

    ObjScan scan_;
    // Starts at entry 0, the default object.
    uint32_t current_object_ = 0;
    int32_t current_material_ = kNoObjMaterial;
    std::unordered_map<std::string, int32_t> material_index_;
};

}  // namespace

Result<ObjScan> scan_obj_file(const std::string& path, uint64_t limit) {
    Result<RegularFile> opened = open_regular_file(path);
    if (!opened) return opened.failure();
    Scanner scanner;
    bool read_failed = false;
    // Never reads past the smaller of limit and the size reported when the file was opened.
    const Status status = scan_lines(opened->file.get(), std::min(limit, opened->size), kScanBufferSize, read_failed,
                                     [&](std::string_view line) { return scanner.line(line); });
    if (!status) return status.failure();
    return scanner.take();
}

}  // namespace veko
