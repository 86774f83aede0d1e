#pragma once
// The 8 KiB write buffer between an encoder and an open file.

#include <string>
#include <string_view>

#include "support/byte_sink.hpp"
#include "support/result.hpp"

namespace veko {

class BufferedFileSink final : public ByteSink {
public:
    static constexpr size_t kCapacity = 8192;

    explicit BufferedFileSink(int fd) : fd_(fd) { buffer_.reserve(kCapacity); }

    // Small pieces gather in the buffer; a piece that would not fit goes out after the buffer, in one
    // write when it is at least a buffer long.
    Status write(std::string_view bytes) override;
    // Writes what the buffer holds.
    Status flush();

private:
    int fd_;
    std::string buffer_;
};

}  // namespace veko
