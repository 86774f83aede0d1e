#pragma once
// A destination for streamed bytes (the buffered temporary file of an atomic write, or memory in tests).

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace veko {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all bytes or fails with the system's text.
    virtual Status write(std::string_view bytes) = 0;
};

// Collects everything in a string.
class StringSink final : public ByteSink {
public:
    Status write(std::string_view bytes) override {
        text.append(bytes);
        return {};
    }
    std::string text;
};

}  // namespace veko
