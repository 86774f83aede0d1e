#pragma once
// Streaming compact JSON writer for records written straight into a file (model.json, result.json):
// members come in the order the caller writes them, 32-bit floats keep their own shortest digits.
// Text is gathered in a buffer of its own and handed to the sink in blocks; the first sink failure sticks
// and is returned by finish().

#include <cstdint>
#include <memory>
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

    explicit StreamWriter(ByteSink& sink);

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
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
    // Values of the open array already laid out as text by another writer (a fresh one, so they are comma
    // separated and the first has no comma in front): a comma goes in front when one is due. Long texts go
    // to the sink as they are, without a copy.
    void elements(std::string_view text);

    // Hands the rest of the buffer to the sink; the first failure of any write, if there was one.
    Status finish();
    // The first failure of the sink so far (blocks are handed over as the buffer fills), so that a long
    // record can stop early.
    const Status& status() const { return status_; }

private:
    // Room for `n` more bytes at the end of the buffer; what they fill is committed with `used_ += ...`.
    char* room(size_t n) {
        if (used_ + n > capacity_) make_room(n);
        return data_.get() + used_;
    }
    void make_room(size_t n);
    void put(char c) {
        *room(1) = c;
        ++used_;
    }
    void append(std::string_view bytes);
    void quoted(std::string_view text);
    void separate() {
        if (need_comma_) put(',');
    }
    void open(char bracket) {
        separate();
        put(bracket);
        need_comma_ = false;
    }
    void close(char bracket) {
        put(bracket);
        done_value();
    }
    void done_value() {
        need_comma_ = true;
        if (used_ >= kBlockSize) drain();
    }
    void drain();

    ByteSink& sink_;
    std::unique_ptr<char[]> data_;
    size_t used_ = 0;
    size_t capacity_ = 0;
    std::string scratch_;  // texts that need escapes and in-memory values, laid out before copying
    Status status_;
    bool need_comma_ = false;
};

}  // namespace veko::json
