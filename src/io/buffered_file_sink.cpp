/*
 * Gathers small writes in an 8 KiB string and sends them to the descriptor in larger writes; the
 * caller must call flush at the end.
 */
#include "io/buffered_file_sink.hpp"

#include "platform/files.hpp"

namespace veko {

Status BufferedFileSink::write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() <= kCapacity) {
        buffer_.append(bytes);
        return {};
    }
    // With 8000 bytes held, a 500-byte piece flushes those 8000 first, then waits in the emptied
    // buffer.
    if (Status flushed = flush(); !flushed) return flushed;
    if (bytes.size() >= kCapacity) return platform::write_all(fd_, bytes);
    buffer_.append(bytes);
    return {};
}

Status BufferedFileSink::flush() {
    if (buffer_.empty()) return {};
    Status status = platform::write_all(fd_, buffer_);
    buffer_.clear();
    return status;
}

}  // namespace veko
