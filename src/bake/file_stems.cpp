#include "bake/file_stems.hpp"

#include <map>
#include <set>

#include "job/map_kinds.hpp"
#include "support/utf8.hpp"

namespace veko {
namespace {

// Length in bytes of the well-formed UTF-8 sequence starting with `lead`.
size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

bool is_replaced(std::string_view ch) {
    if (ch.size() == 1) {
        const auto c = static_cast<unsigned char>(ch[0]);
        if (c <= 0x1F || c == 0x7F) return true;
        return std::string_view("<>:/\\|?*\"").find(static_cast<char>(c)) != std::string_view::npos;
    }
    // U+0080..U+009F encode as C2 80..C2 9F.
    return ch.size() == 2 && static_cast<unsigned char>(ch[0]) == 0xC2 && static_cast<unsigned char>(ch[1]) <= 0x9F;
}

// The infixes that make two stems name the same map file: "x" + "_world_normal" and "x_world" + "_normal"
// are one file (so are their unique variants), and the second map would overwrite the first. One such
// infix comes from every map kind that ends in another kind after an underscore ("world" today).
const std::vector<std::string>& clashing_infixes() {
    static const std::vector<std::string> infixes = [] {
        const std::vector<std::string> kinds = map_file_kinds();
        std::set<std::string> found;
        for (const std::string& longer : kinds) {
            for (const std::string& shorter : kinds) {
                const std::string tail = "_" + shorter;
                if (longer.size() > tail.size() && longer.ends_with(tail)) {
                    found.insert(longer.substr(0, longer.size() - tail.size()));
                }
            }
        }
        return std::vector<std::string>(found.begin(), found.end());
    }();
    return infixes;
}

// Whether a stem would share a map file name with a stem already used: an equal stem, or one that differs
// from it by a clashing infix at its end.
bool clashes_with_used(const std::string& candidate, const std::set<std::string>& used) {
    if (used.contains(candidate)) return true;
    for (const std::string& infix : clashing_infixes()) {
        const std::string tail = "_" + infix;
        if (used.contains(candidate + tail)) return true;
        if (candidate.ends_with(tail) && used.contains(candidate.substr(0, candidate.size() - tail.size()))) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string sanitize_file_name_chars(std::string_view name) {
    const std::string text = utf8_lossy(name);
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t len = sequence_length(static_cast<unsigned char>(text[at]));
        const std::string_view ch(text.data() + at, len);
        at += len;
        const std::string_view mapped = is_replaced(ch) ? std::string_view("_") : ch;
        if (out.size() + mapped.size() > kMaxStemBytes) break;
        out += mapped;
    }
    return out;
}

std::string sanitize_file_stem(std::string_view name) {
    const std::string copied = sanitize_file_name_chars(name);
    const auto trimmed = [](char c) { return c == ' ' || c == '.'; };
    size_t begin = 0;
    size_t end = copied.size();
    while (begin < end && trimmed(copied[begin])) ++begin;
    while (end > begin && trimmed(copied[end - 1])) --end;
    return copied.substr(begin, end - begin);
}

std::vector<std::string> unique_material_names(const std::vector<std::string>& sanitized) {
    std::map<std::string_view, size_t> occurrences;
    for (const auto& s : sanitized) ++occurrences[s];
    std::set<std::string> used;
    std::vector<std::string> stems;
    stems.reserve(sanitized.size());
    for (size_t i = 0; i < sanitized.size(); ++i) {
        const std::string suffix = "_" + std::to_string(i);
        std::string candidate;
        if (sanitized[i].empty()) {
            candidate = "material" + suffix;
        } else if (occurrences[sanitized[i]] > 1) {
            candidate = sanitized[i] + suffix;
        } else {
            candidate = sanitized[i];
        }
        while (clashes_with_used(candidate, used)) candidate += suffix;
        used.insert(candidate);
        stems.push_back(std::move(candidate));
    }
    return stems;
}

std::vector<std::string> unique_file_stems(const std::vector<Named>& materials) {
    std::vector<std::string> sanitized;
    sanitized.reserve(materials.size());
    for (const auto& material : materials) sanitized.push_back(sanitize_file_stem(material.name));
    return unique_material_names(sanitized);
}

}  // namespace veko
