#pragma once
// Streams a file's text lines through a fixed buffer: a line ends at LF, a CR right before it is dropped,
// and a last line without LF still counts. The file is never held in memory as a whole.

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "support/os_error.hpp"
#include "support/result.hpp"

namespace veko {

// Calls on_line(std::string_view) -> Status for each line of `fd` in order and stops at its first failure.
// A failed read returns the system's text and leaves its errno in `read_error`.
template <class OnLine>
Status scan_lines(int fd, size_t buffer_size, int& read_error, OnLine&& on_line) {
    read_error = 0;
    std::vector<char> buffer(buffer_size);
    std::string pending;  // the start of a line that spans buffer refills
    auto emit = [&](std::string_view line) -> Status {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return on_line(line);
    };
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            read_error = errno;
            return fail(os_error_text(read_error));
        }
        if (got == 0) break;
        const char* begin = buffer.data();
        const char* const end = begin + got;
        while (begin < end) {
            const char* newline = static_cast<const char*>(std::memchr(begin, '\n', static_cast<size_t>(end - begin)));
            if (newline == nullptr) {
                pending.append(begin, end);
                break;
            }
            Status status;
            if (pending.empty()) {
                status = emit(std::string_view(begin, static_cast<size_t>(newline - begin)));
            } else {
                pending.append(begin, newline);
                status = emit(pending);
                pending.clear();
            }
            if (!status) return status;
            begin = newline + 1;
        }
    }
    if (!pending.empty()) return emit(pending);
    return {};
}

}  // namespace veko
