/*
 * Lists mounted file systems with their free space and resolves canonical paths. list_disks reads
 * /proc/self/mountinfo whole, and parse_mount_points takes the fifth blank-separated field of each
 * line and decodes its escapes. Each point is then queried with statvfs, and a point that fails
 * the query is skipped.
 */
#include "platform/disks.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/statvfs.h>

#include "support/os_error.hpp"
#include "support/path_text.hpp"
#include "support/uint128.hpp"

namespace veko::platform {
namespace {

// mountinfo escapes blanks, tabs, line feeds and backslashes in paths as a backslash and three octal digits.
std::string decode_octal_escapes(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    const auto is_octal = [](char c) { return c >= '0' && c <= '7'; };
    for (size_t i = 0; i < field.size(); ++i) {
        // Needs all three digits inside the field. A backslash not followed by three octal digits
        // is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size() && is_octal(field[i + 1]) && is_octal(field[i + 2]) &&
            is_octal(field[i + 3])) {
            // Example: "\040" gives 0·64 + 4·8 + 0 = 32, a blank.
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

}  // namespace

std::vector<std::string> parse_mount_points(std::string_view mountinfo) {
    std::vector<std::string> points;
    size_t at = 0;
    // A last line without a line feed is still read.
    while (at < mountinfo.size()) {
        size_t end = mountinfo.find('\n', at);
        if (end == std::string_view::npos) end = mountinfo.size();
        const std::string_view line = mountinfo.substr(at, end - at);
        at = end + 1;
        // Fields: mount id, parent id, major:minor, root, mount point, ...
        size_t field_start = 0;
        int field = 0;
        // Skips four fields one blank at a time, so two blanks in a row count as an empty field.
        while (field < 4 && field_start < line.size()) {
            const size_t blank = line.find(' ', field_start);
            if (blank == std::string_view::npos) {
                field_start = line.size();
                break;
            }
            field_start = blank + 1;
            ++field;
        }
        // Lines with fewer than five fields, including empty lines, are skipped.
        if (field != 4 || field_start >= line.size()) continue;
        size_t field_end = line.find(' ', field_start);
        if (field_end == std::string_view::npos) field_end = line.size();
        points.push_back(decode_octal_escapes(line.substr(field_start, field_end - field_start)));
    }
    return points;
}

std::vector<Disk> list_disks() {
    std::ifstream file("/proc/self/mountinfo");
    // An unreadable file yields an empty list, not a failure.
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    std::vector<Disk> disks;
    for (auto& point : parse_mount_points(text.str())) {
        struct statvfs info {};
        if (::statvfs(point.c_str(), &info) != 0) continue;
        // Blocks times fragment size can exceed 64 bits, so the product is taken in 128 bits and
        // capped. Example: 2^40 blocks of 2^30 bytes is 2^70, which becomes UINT64_MAX.
        const uint128 bytes = static_cast<uint128>(info.f_bfree) * info.f_frsize;
        const uint64_t capped = bytes > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(bytes);
        disks.push_back(Disk{std::move(point), capped});
    }
    return disks;
}

Result<std::string> canonical_path(const std::string& path) {
    // c_str would end the path at an embedded NUL, so such a path is refused.
    if (has_nul_byte(path)) return fail(os_error_text(EINVAL));
    // With a null buffer, realpath allocates the result with malloc, so it is released with free
    // after copying.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return fail(last_os_error_text());
    std::string out = resolved;
    std::free(resolved);
    return out;
}

}  // namespace veko::platform
