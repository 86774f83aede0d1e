#pragma once
// The small file layer under the atomic output files: create-new, write, flush to disk, replace, delete.
// Every failure carries the system's text ("{message} (os error {n})").

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace veko::platform {

// The outcome of creating a file: its descriptor, or the errno value of the failure.
struct NewFile {
    int fd = -1;
    int error = 0;
};

// Creates `path` as a new file for reading and writing (never opens an existing one: EEXIST then).
NewFile create_new_file(const std::string& path);

// Writes every byte (retrying short writes and interruptions).
Status write_all(int fd, std::string_view bytes);

// Flushes the file's data and metadata to the disk.
Status flush_to_disk(int fd);

// Moves `from` over `to` in one step, replacing a file of that name.
Status replace_file(const std::string& from, const std::string& to);

// Flushes a folder's entries to the disk, so that a name just moved into it survives a power cut.
Status flush_folder(const std::string& folder);

// Deletes a file; a failure is ignored.
void remove_file_quietly(const std::string& path);

void close_file(int fd);

// The process's current directory.
Result<std::string> current_directory();

}  // namespace veko::platform
