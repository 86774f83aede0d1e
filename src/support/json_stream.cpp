/*
 * Lays out JSON text in a buffer that starts at twice kBlockSize and grows only for one piece
 * larger than itself. Each value writer calls separate() first, which puts a comma only when
 * need_comma_ says a sibling came before, and done_value() after, which sets that flag and hands
 * the buffer to the sink once it holds kBlockSize bytes or more. Escaped text, 128-bit integers
 * and in-memory values are laid out in scratch_ and then copied in. After a sink write fails,
 * status_ keeps that failure and later drains drop the buffer instead of writing it.
 */
#include "support/json_stream.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "support/json_write.hpp"
#include "support/number_text.hpp"

namespace veko::json {
namespace {

bool needs_escape(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Only control bytes, the quote and the backslash need an escape; any other byte, UTF-8
        // included, takes the direct copy path in quoted().
        if (c < 0x20 || c == '"' || c == '\\') return true;
    }
    return false;
}

}  // namespace

StreamWriter::StreamWriter(ByteSink& sink)
    : sink_(sink), data_(new char[2 * kBlockSize]), capacity_(2 * kBlockSize) {}

void StreamWriter::make_room(size_t n) {
    // The drain comes first because the reset below discards the old contents; after it the whole
    // buffer is free.
    drain();
    if (n > capacity_) {  // one piece larger than the buffer (a long text)
        // Example: with capacity 16384 and n = 20000, the new capacity is max(20000, 32768) =
        // 32768.
        capacity_ = std::max(n, 2 * capacity_);
        data_.reset(new char[capacity_]);
    }
}

void StreamWriter::append(std::string_view bytes) {
    std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    used_ += bytes.size();
}

void StreamWriter::quoted(std::string_view text) {
    if (needs_escape(text)) {
        scratch_.clear();
        append_quoted(scratch_, text);
        append(scratch_);
        return;
    }
    // Direct path: the text and its two quotes go into one reserved span.
    char* p = room(text.size() + 2);
    p[0] = '"';
    std::memcpy(p + 1, text.data(), text.size());
    p[text.size() + 1] = '"';
    used_ += text.size() + 2;
}

void StreamWriter::key(std::string_view name) {
    separate();
    quoted(name);
    put(':');
    // The value after a key takes no comma, so the flag is cleared after separate() has used it.
    need_comma_ = false;
}

void StreamWriter::string(std::string_view text) {
    separate();
    quoted(text);
    done_value();
}

void StreamWriter::u64(uint64_t value) {
    separate();
    // Twenty bytes fit the longest uint64_t text, 18446744073709551615.
    char* p = room(20);
    used_ += static_cast<size_t>(std::to_chars(p, p + 20, value).ptr - p);
    done_value();
}

void StreamWriter::u128(uint128 value) {
    separate();
    scratch_.clear();
    append_u128(scratch_, value);
    append(scratch_);
    done_value();
}

void StreamWriter::f32(float value) {
    separate();
    used_ += write_f32_json(room(kMaxF32JsonLength), value);
    done_value();
}

void StreamWriter::f32_array(std::span<const float> values) {
    // Worst case: comma, bracket, each value with a comma, closing bracket; for 3 values 2 + 3 ×
    // 25 + 1 = 78 bytes. The comma is written here instead of by separate(), inside the reserved
    // span.
    char* const start = room(2 + values.size() * (kMaxF32JsonLength + 1) + 1);
    char* p = start;
    if (need_comma_) *p++ = ',';
    *p++ = '[';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0) *p++ = ',';
        p += write_f32_json(p, values[i]);
    }
    *p++ = ']';
    used_ += static_cast<size_t>(p - start);
    done_value();
}

void StreamWriter::boolean(bool value) {
    separate();
    append(value ? "true" : "false");
    done_value();
}

void StreamWriter::null() {
    separate();
    append("null");
    done_value();
}

void StreamWriter::value(const Value& v) {
    separate();
    scratch_.clear();
    append_compact(scratch_, v);
    append(scratch_);
    done_value();
}

void StreamWriter::elements(std::string_view text) {
    if (text.empty()) return;
    separate();
    if (text.size() < kBlockSize) {
        append(text);
    } else {
        // The buffer drains before the long text so the bytes reach the sink in order.
        drain();
        if (status_.ok()) status_ = sink_.write(text);
    }
    done_value();
}

void StreamWriter::drain() {
    // A failed status skips the write, yet used_ is still reset, so the buffer keeps being reused.
    if (status_.ok() && used_ != 0) status_ = sink_.write(std::string_view(data_.get(), used_));
    used_ = 0;
}

Status StreamWriter::finish() {
    drain();
    return status_;
}

}  // namespace veko::json
