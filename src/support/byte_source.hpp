#pragma once
// Bytes handed out chunk by chunk: from an open file through a buffer of its own (never the whole file in
// memory), or from memory that the caller keeps alive.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "support/file_descriptor.hpp"
#include "support/result.hpp"

namespace veko {

class ByteSource {
public:
    static constexpr size_t kFileBufferSize = 8192;

    // Reads the file through an 8 KiB buffer; the source owns the descriptor and closes it when it is
    // destroyed or closed.
    static ByteSource from_file(FileDescriptor file);
    // Hands out `bytes` in chunks of `chunk_size` bytes (all at once by default); they must outlive the source.
    static ByteSource from_memory(std::string_view bytes, size_t chunk_size = 0);

    // The next chunk of bytes (empty at the end of input), or the system's text of a failed read.
    Result<std::string_view> next_chunk();
    // Closes the file now (a memory source has nothing to close).
    void close() { file_.close(); }

private:
    ByteSource() = default;

    FileDescriptor file_;
    std::unique_ptr<char[]> buffer_;
    std::string_view memory_;  // what is left to hand out
    size_t chunk_size_ = 0;
    bool from_file_ = false;
};

}  // namespace veko
