/*
 * Hands out chunks either from a file, read with read(2) into an 8 KiB buffer the source owns, or
 * from a caller's memory view cut into fixed-size pieces. The buffer is reused by each read, so a
 * file chunk stays valid only until the next call.
 */
#include "support/byte_source.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "support/os_error.hpp"

namespace veko {

ByteSource ByteSource::from_file(FileDescriptor file) {
    ByteSource source;
    source.file_ = std::move(file);
    source.buffer_ = std::make_unique<char[]>(kFileBufferSize);
    source.from_file_ = true;
    return source;
}

ByteSource ByteSource::from_memory(std::string_view bytes, size_t chunk_size) {
    ByteSource source;
    source.memory_ = bytes;
    // A chunk size of 0 hands out the whole view as one chunk; after it, the empty rest signals
    // the end.
    source.chunk_size_ = chunk_size == 0 ? bytes.size() : chunk_size;
    return source;
}

Result<std::string_view> ByteSource::next_chunk() {
    if (!from_file_) {
        const std::string_view chunk = memory_.substr(0, chunk_size_);
        memory_.remove_prefix(chunk.size());
        return chunk;
    }
    // A closed file reads as the end of input.
    if (!file_.is_open()) return std::string_view{};
    for (;;) {
        const ssize_t n = ::read(file_.get(), buffer_.get(), kFileBufferSize);
        if (n >= 0) return std::string_view(buffer_.get(), static_cast<size_t>(n));
        // Interrupted reads are retried. A read of 0 bytes becomes the empty chunk that marks the
        // end of input.
        if (errno != EINTR) return fail(last_os_error_text());
    }
}

}  // namespace veko
