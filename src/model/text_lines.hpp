#pragma once
// Streams a file's text lines through a fixed buffer: a line ends at LF, at CR LF or at a lone CR (old
// Macintosh files), a UTF-8 byte-order mark before the first line is skipped, and a last line without a line
// end still counts. The file is never held in memory as a whole.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/regular_file.hpp"
#include "support/result.hpp"

namespace veko {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The first CR or LF in [begin, end), or nullptr.
inline const char* find_line_break(const char* begin, const char* end) {
    const auto size = static_cast<size_t>(end - begin);
    const char* newline = static_cast<const char*>(std::memchr(begin, '\n', size));
    const char* limit = newline != nullptr ? newline : end;
    const char* carriage = static_cast<const char*>(std::memchr(begin, '\r', static_cast<size_t>(limit - begin)));
    return carriage != nullptr ? carriage : newline;
}

// Calls on_line(std::string_view) -> Status for each line of `fd`, read no further than `limit` bytes, in
// order, and stops at its first failure. A failed read returns the system's text and sets `read_failed`.
template <class OnLine>
Status scan_lines(int fd, uint64_t limit, size_t buffer_size, bool& read_failed, OnLine&& on_line) {
    read_failed = false;
    std::vector<char> buffer(buffer_size);
    std::string pending;  // the start of a line that spans buffer refills
    bool first = true;
    bool lf_may_follow = false;  // the last line ended at a CR that closed a buffer: an LF next is part of it
    auto emit = [&](std::string_view line) -> Status {
        if (first) {
            first = false;
            if (line.starts_with(kUtf8ByteOrderMark)) line.remove_prefix(kUtf8ByteOrderMark.size());
        }
        return on_line(line);
    };
    uint64_t done = 0;
    while (done < limit) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), limit - done));
        const Result<size_t> got = read_some(fd, buffer.data(), want);
        if (!got) {
            read_failed = true;
            return got.failure();
        }
        if (*got == 0) break;
        done += *got;
        const char* begin = buffer.data();
        const char* const end = begin + *got;
        if (lf_may_follow && *begin == '\n') ++begin;
        lf_may_follow = false;
        while (begin < end) {
            const char* stop = find_line_break(begin, end);
            if (stop == nullptr) {
                pending.append(begin, end);
                break;
            }
            Status status;
            if (pending.empty()) {
                status = emit(std::string_view(begin, static_cast<size_t>(stop - begin)));
            } else {
                pending.append(begin, stop);
                status = emit(pending);
                pending.clear();
            }
            if (!status) return status;
            begin = stop + 1;
            if (*stop == '\r') {
                if (begin == end) lf_may_follow = true;
                else if (*begin == '\n') ++begin;
            }
        }
    }
    if (!pending.empty()) return emit(pending);
    return {};
}

}  // namespace veko
