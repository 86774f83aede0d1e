#pragma once
// Output files written so that no reader ever sees a partly written one: a new temporary file in the target's
// folder, flushed to disk, then moved over the target (with retries).

#include <functional>
#include <string>
#include <vector>

#include "io/png_image.hpp"
#include "support/byte_sink.hpp"
#include "support/json_stream.hpp"
#include "support/json_value.hpp"
#include "support/result.hpp"

namespace veko {

// An open temporary file beside a target (".tmp" and six of [A-Za-z0-9]). Destroying it before it has been
// moved over its target deletes the file.
class TempSibling {
public:
    TempSibling(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    TempSibling(TempSibling&& other) noexcept;
    TempSibling& operator=(TempSibling&& other) noexcept;
    TempSibling(const TempSibling&) = delete;
    TempSibling& operator=(const TempSibling&) = delete;
    ~TempSibling();

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    // Gives up ownership once the file has been moved into place: nothing is deleted, the handle is closed.
    void release_after_move();

private:
    std::string path_;
    int fd_ = -1;
};

Result<TempSibling> create_temp_sibling(const std::string& folder);

// Moves the temporary file over the target: up to 5 attempts with waits of 50, 100, 200, 400 and 800 ms;
// after the fifth failure the temporary file is deleted and that failure's text returned.
Status persist_with_retry(TempSibling temp, const std::string& target);

// A file's content: the bytes it writes into the sink, or its failure.
using FileContent = std::function<Status(ByteSink&)>;

// A finished temporary file (its bytes written and flushed to disk) waiting to be moved over its target.
// Dropping it deletes the temporary file and leaves the target as it was.
struct StagedFile {
    TempSibling temp;
    std::string target;
};

// Streams the bytes `produce` writes into a temporary sibling of `target` through an 8 KiB buffer and
// flushes them to disk. Every failure, `produce`'s own included, leaves the target untouched and deletes
// the temporary file.
Result<StagedFile> stage_file(const std::string& target, const FileContent& produce);

// The way a set of files is staged: stage_file, or in tests one that fails.
using StageFile = std::function<Result<StagedFile>(const std::string& target, const FileContent& produce)>;

// Moves staged files over their targets in the given order, one right after another, each as
// persist_with_retry does. A move that fails ends the call with its text: the files before it are in place,
// it and the later ones keep their old content and their temporary files are deleted.
Status replace_together(std::vector<StagedFile> files);

// stage_file, then persist_with_retry: the target changes only as a whole, once every byte is on disk.
Status write_file_atomically(const std::string& target, const FileContent& produce);

// A record's compact JSON text, as `write_record` writes it; its failure (or the writer's) is the content's.
FileContent json_content(std::function<Status(json::StreamWriter&)> write_record);
// A value's compact JSON text; `value` must outlive the content.
FileContent json_content(const json::Value& value);

// Streams a record into a temporary sibling of `target` through an 8 KiB buffer, flushes it to disk and
// moves it over the target. `write_record` writes the compact JSON text; its failure (or the writer's) is
// returned and the target left untouched.
Status write_json_file(const std::string& target, const std::function<Status(json::StreamWriter&)>& write_record);
// An in-memory value (keys in byte order).
Status write_json_file(const std::string& target, const json::Value& value);

// Encodes the image as PNG into a temporary sibling of `target` and moves it into place.
Status save_png_atomic(const std::string& target, Image image);

}  // namespace veko
