#pragma once
// Streaming compact JSON writer for records written straight into a file (model.json, result.json):
// members come in the order the caller writes them, 32-bit floats keep their own shortest digits.
// Text is gathered in a buffer of its own and handed to the sink in blocks; the first sink failure sticks
// and is returned by finish().

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/byte_sink.hpp"
#include "support/json_value.hpp"
#include "support/result.hpp"
#include "support/uint128.hpp"

namespace veko::json {

class StreamWriter {
public:
    static constexpr size_t kBlockSize = 8192;

    explicit StreamWriter(ByteSink& sink) : sink_(sink) { buffer_.reserve(2 * kBlockSize); }

    void begin_object() { separate(); buffer_ += '{'; need_comma_ = false; }
    void end_object() { buffer_ += '}'; done_value(); }
    void begin_array() { separate(); buffer_ += '['; need_comma_ = false; }
    void end_array() { buffer_ += ']'; done_value(); }
    // An object member's key and colon; the member's value follows.
    void key(std::string_view name);

    void string(std::string_view text);
    void u64(uint64_t value);
    void u128(uint128 value);
    void f32(float value);
    // An array of 32-bit floats in one step (points, vectors, UV pairs): the same text as begin_array,
    // f32 for each value and end_array.
    void f32_array(std::span<const float> values);
    void boolean(bool value);
    void null();
    // An in-memory value in its compact form (keys in byte order, 64-bit floats).
    void value(const Value& value);

    // Hands the rest of the buffer to the sink; the first failure of any write, if there was one.
    Status finish();
    // The first failure of the sink so far (blocks are handed over as the buffer fills), so that a long
    // record can stop early.
    const Status& status() const { return status_; }

private:
    void separate() {
        if (need_comma_) buffer_ += ',';
    }
    void done_value() {
        need_comma_ = true;
        if (buffer_.size() >= kBlockSize) drain();
    }
    void drain();

    ByteSink& sink_;
    std::string buffer_;
    Status status_;
    bool need_comma_ = false;
};

}  // namespace veko::json
