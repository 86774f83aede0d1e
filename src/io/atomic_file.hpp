#pragma once
// Output files written so that no reader ever sees a partly written one: a new temporary file in the target's
// folder, flushed to disk, then moved over the target (with retries).

#include <functional>
#include <string>

#include "io/png_image.hpp"
#include "support/byte_sink.hpp"
#include "support/json_stream.hpp"
#include "support/json_value.hpp"
#include "support/result.hpp"

namespace veko {

// An open temporary file beside a target (".tmp" and six of [A-Za-z0-9]). Destroying it without a
// successful persist_with_retry deletes the file.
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

// Streams the bytes `produce` writes into a temporary sibling of `target` through an 8 KiB buffer, flushes
// them to disk and moves the file over the target. Every failure before the move, `produce`'s own included,
// leaves the target untouched and deletes the temporary file.
Status write_file_atomically(const std::string& target, const std::function<Status(ByteSink&)>& produce);

// Streams a record into a temporary sibling of `target` through an 8 KiB buffer, flushes it to disk and
// moves it over the target. `write_record` writes the compact JSON text; its failure (or the writer's) is
// returned and the target left untouched.
Status write_json_file(const std::string& target, const std::function<Status(json::StreamWriter&)>& write_record);
// An in-memory value (keys in byte order).
Status write_json_file(const std::string& target, const json::Value& value);

// Encodes the image as PNG into a temporary sibling of `target` and moves it into place.
Status save_png_atomic(const std::string& target, Image image);

}  // namespace veko
