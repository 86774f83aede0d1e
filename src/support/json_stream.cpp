#include "support/json_stream.hpp"

#include "support/json_write.hpp"
#include "support/number_text.hpp"

namespace veko::json {

void StreamWriter::key(std::string_view name) {
    separate();
    append_quoted(buffer_, name);
    buffer_ += ':';
    need_comma_ = false;
}

void StreamWriter::string(std::string_view text) {
    separate();
    append_quoted(buffer_, text);
    done_value();
}

void StreamWriter::u64(uint64_t value) {
    separate();
    append_u64(buffer_, value);
    done_value();
}

void StreamWriter::u128(uint128 value) {
    separate();
    append_u128(buffer_, value);
    done_value();
}

void StreamWriter::f32(float value) {
    separate();
    append_f32_json(buffer_, value);
    done_value();
}

void StreamWriter::f32_array(std::span<const float> values) {
    const size_t old_size = buffer_.size();
    buffer_.resize(old_size + 2 + values.size() * (kMaxF32JsonChars + 1) + 1);
    char* const base = buffer_.data();
    char* p = base + old_size;
    if (need_comma_) *p++ = ',';
    *p++ = '[';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0) *p++ = ',';
        p = write_f32_json(p, values[i]);
    }
    *p++ = ']';
    buffer_.resize(static_cast<size_t>(p - base));
    done_value();
}

void StreamWriter::boolean(bool value) {
    separate();
    buffer_ += value ? "true" : "false";
    done_value();
}

void StreamWriter::null() {
    separate();
    buffer_ += "null";
    done_value();
}

void StreamWriter::value(const Value& v) {
    separate();
    append_compact(buffer_, v);
    done_value();
}

void StreamWriter::drain() {
    if (status_.ok() && !buffer_.empty()) status_ = sink_.write(buffer_);
    buffer_.clear();
}

Status StreamWriter::finish() {
    drain();
    return status_;
}

}  // namespace veko::json
