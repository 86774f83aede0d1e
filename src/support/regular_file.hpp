#pragma once
// Opening an input file that must be a regular file: a FIFO, a device or a directory (reached directly or
// through a symlink) is refused before a byte is read, so that nothing waits on a writer that never comes or
// reads an endless stream.

#include <cstdint>
#include <string>

#include "support/file_descriptor.hpp"
#include "support/result.hpp"

namespace veko {

struct RegularFile {
    FileDescriptor file;
    uint64_t size = 0;  // the size when it was opened: a reader reads no further
};

enum class InputKind { Regular, Directory, Other };

// An opened file and what it is (told by the opened descriptor, after any symlinks).
struct OpenedInput {
    FileDescriptor file;
    uint64_t size = 0;  // as the system reports it (0 for most devices)
    InputKind kind = InputKind::Other;
};

// Opens `path` for reading without waiting on the open itself (a FIFO without a writer); failure: the
// system's text.
Result<OpenedInput> open_input(const std::string& path);

// "not a regular file at path \"{path}\"".
std::string not_a_regular_file_text(const std::string& path);

// Opens `path` for reading (without waiting on the open itself) and checks what it opened. Failures: the
// system's text ("{message} (os error {n})"), "Is a directory (os error 21)" for a folder, and
// "not a regular file at path \"{path}\"" for anything else that is not a regular file.
Result<RegularFile> open_regular_file(const std::string& path);

// The bytes of a regular file (opened as above), at most `limit` of them and no more than its size when
// opened: a file that grows meanwhile is not chased.
Result<std::string> read_regular_file(const std::string& path, uint64_t limit = UINT64_MAX);

// Reads up to `count` bytes into `buffer`, retrying interruptions; 0 at the end of the file.
Result<size_t> read_some(int fd, char* buffer, size_t count);

}  // namespace veko
