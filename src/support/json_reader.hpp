#pragma once
// Streaming pull reader of JSON text, straight into records or values, without an intermediate tree.
//
// Every failure is one message. Faults found while reading the text end in " at line {} column {}": the line
// counts from 1 and grows at every line feed; the column is the number of bytes read on the current line,
// including the byte the reader stood on when it found the fault (0 when nothing has been read on the line).
// A failed read of the underlying file gives the system's text without a position.
//
// Reading a value skips the blanks in front of it (space, tab, line feed, carriage return). After the first
// failure the reader must not be used any more.
//
// Record readers are written on top of `read_record`:
//
//     constexpr std::string_view kNamedKeys[] = {"id", "name"};
//     constexpr json::RecordShape kNamedShape{"struct Named", "struct Named with 2 elements", kNamedKeys,
//                                             json::required_fields({0, 1})};
//     Status deserialize_named(json::Reader& reader, Named& out) {
//         return reader.read_record(kNamedShape, [&](size_t field) -> Status {
//             switch (field) {
//                 case 0: return reader.read_usize(out.id);
//                 default: return reader.read_string(out.name);
//             }
//         });
//     }
//
// Fields that may be absent keep whatever value the output held before the call (its default). A field that
// accepts null reads it with `read_null()` first. A whole file is read with
// `read_whole_document(ByteSource::from_file(std::move(file)), [&](json::Reader& r) { ... })`.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "support/byte_source.hpp"
#include "support/debug_check.hpp"
#include "support/result.hpp"

namespace veko::json {

// The deepest nesting of arrays and objects that the reader accepts (values skipped as unknown fields
// excepted: they may nest to any depth).
inline constexpr int kMaxDepth = 128;

// A record read field by field: an object with its keys in any order (unknown keys skipped with their value),
// or an array of its fields in declaration order.
struct RecordShape {
    std::string_view name;             // "struct Options": expected-name when the value is of another kind
    std::string_view length_expected;  // "struct Options with 32 elements": the array form's length message
    std::span<const std::string_view> keys;  // keys in declaration order (at most 64)
    uint64_t required = 0;                   // bit i set: field i must occur
    // Field number of a key, keys.size() for an unknown key; null: exact comparison with `keys`.
    size_t (*match_key)(std::string_view key) = nullptr;
};

// The `required` mask of the listed field numbers.
constexpr uint64_t required_fields(std::initializer_list<unsigned> fields) {
    uint64_t mask = 0;
    for (unsigned field : fields) mask |= uint64_t{1} << field;
    return mask;
}

// A JSON number as the text held it: an unsigned or negative integer when it has neither fraction nor
// exponent and fits 64 bits (-0 excepted, which is a float), otherwise a 64-bit float.
struct Number {
    enum class Kind { unsigned_integer, negative_integer, floating };
    Kind kind = Kind::unsigned_integer;
    uint64_t u = 0;
    int64_t i = 0;
    double f = 0.0;
};

class Reader {
public:
    explicit Reader(ByteSource source);
    Reader(Reader&&) = default;

    // ---- Scalars. `expected` is the expected-name that invalid-type and invalid-value messages use.
    Status read_bool(bool& out);
    // An integer from 0 to `max`.
    Status read_unsigned(uint64_t& out, uint64_t max, std::string_view expected);
    Status read_u8(uint8_t& out);
    Status read_u32(uint32_t& out);
    Status read_usize(uint64_t& out);
    // Any number: an integer is rounded to the nearest float, any other number is read as a 64-bit float and
    // then rounded to 32 bits (beyond the 32-bit range it becomes infinite).
    Status read_f32(float& out);
    // A string; the result must be valid UTF-8. Text fields use "a string", paths "path string".
    Status read_string(std::string& out, std::string_view expected = "a string");
    // Any number, as the text held it.
    Result<Number> read_number(std::string_view expected);

    // Optional values: consumes a `null` and returns true, or returns false with only blanks consumed.
    Result<bool> read_null();

    // ---- Containers.
    // A sequence ("a sequence"): element(reader) reads one element, as often as the array has elements.
    template <class F>
    Status read_sequence(F&& element, std::string_view expected = "a sequence");
    // An array of exactly N elements: element(index) reads one. Too few fail with "invalid length {n},
    // expected {expected}", more with "trailing characters".
    template <size_t N, class F>
    Status read_array(std::string_view expected, F&& element);
    // N floats, e.g. a point [x, y, z] with "an array of length 3".
    template <size_t N>
    Status read_f32_array(std::array<float, N>& out, std::string_view expected);
    // An object whose keys are integers in double quotes ("7"), each from 0 to `key_max` (`key_expected`
    // names the key type), read in the order written: value(key) reads the value of one entry.
    template <class F>
    Status read_integer_key_map(uint64_t key_max, std::string_view key_expected, F&& value,
                                std::string_view expected = "a map");
    // A record in object or array form: read_field(field) reads the value of field `field`.
    template <class F>
    Status read_record(const RecordShape& shape, F&& read_field);

    // Skips one well-formed value of any kind and depth.
    Status skip_value();
    // The end of the document: only blanks may follow ("trailing characters" at the first other byte).
    Status finish();
    // Closes the underlying file now.
    void close() { source_.close(); }
    // Bytes of the input consumed so far (lets a list reader size itself from the share read).
    uint64_t offset() const { return chunk_offset_ + static_cast<uint64_t>(cur_ - chunk_begin_); }
    // The line the reader stands on (1 until the first line feed).
    uint64_t line() const { return line_; }

    // ---- Building blocks of the containers above, for shapes they do not cover.
    // Opens an array ("[") or fails with an invalid-type message naming `expected`.
    Status begin_sequence(std::string_view expected);
    // Before each element: true when one follows, false at the closing bracket (not consumed yet).
    Result<bool> next_element();
    // After the last element: consumes the closing bracket (trailing comma / trailing characters otherwise).
    Status end_sequence();
    // Takes up an array whose opening bracket and first elements another reader read: the text starts where
    // that reader stopped, after an element, so a comma comes next. For a reader that has opened nothing yet.
    void resume_sequence();
    // Steps over `bytes` bytes that another reader has read already (they must hold no line feed, so that
    // positions stay right). False, with nothing consumed, when they reach beyond the current chunk.
    bool pass_over(uint64_t bytes);
    // Opens an object ("{") or fails with an invalid-type message naming `expected`.
    Status begin_map(std::string_view expected);
    // Before each entry: the key (valid until the next call), or nothing at the closing brace (not consumed).
    // The colon is not read yet: call `read_colon` before the value.
    Result<std::optional<std::string_view>> next_key();
    // Before each entry of an integer-keyed object: its key, or nothing at the closing brace.
    Result<std::optional<uint64_t>> next_integer_key(uint64_t key_max, std::string_view key_expected);
    // A key already read as text (an object's key without its quotes), by the same rule as
    // `next_integer_key`; its messages carry no position.
    static Result<uint64_t> integer_key_from_text(std::string_view key, uint64_t key_max,
                                                  std::string_view key_expected);
    Status read_colon();
    // After the last entry: consumes the closing brace.
    Status end_map();
    // "invalid length {n}, expected {expected}" at the closing bracket, which `next_element` found.
    Failure invalid_length(size_t length, std::string_view expected);

    // Skips blanks and returns the byte that follows (not consumed), or -1 at the end of input.
    int peek_after_blanks() { return skip_blanks(); }

    // A message with the current position: the bytes read so far, or those and the byte the reader looks at.
    // After a failed read of the file, the system's text instead.
    Failure error_here(std::string_view message);
    Failure error_at_next_byte(std::string_view message);

private:
    enum class RecordForm { object, array };
    Result<RecordForm> begin_record(const RecordShape& shape);
    // Field number of the next key, shape.keys.size() for an unknown one, npos at the closing brace.
    Result<size_t> next_record_field(const RecordShape& shape, uint64_t& seen);
    Status end_record_object(const RecordShape& shape, uint64_t seen);
    // The array form ended before field `field`.
    Status end_record_array_early(const RecordShape& shape, size_t field);

    // An integer key from its first byte through its closing quote.
    Result<uint64_t> integer_key_after_quote(uint64_t key_max, std::string_view key_expected);
    Status open_container();
    Status begin_container(char opening, std::string_view expected);
    Result<bool> before_key();
    bool try_fast_f32_array(float* out, size_t n);
    int peek();  // next byte (not consumed) or -1 at the end of input
    bool refill();
    int skip_blanks();  // then peek()
    Failure invalid_type_at_next_value(std::string_view expected);
    Status parse_ident(std::string_view rest);
    bool try_fast_number(Number& n);
    Result<Number> parse_number();
    Status parse_string(std::string& out);
    Status skip_string();
    Status skip_number();
    Status parse_escape(std::string& out);
    Result<unsigned> parse_hex4();

    ByteSource source_;
    const char* cur_ = nullptr;
    const char* end_ = nullptr;
    uint64_t chunk_offset_ = 0;  // offset of the chunk [cur_ .. end_) starts at (of its first byte)
    const char* chunk_begin_ = nullptr;
    uint64_t line_ = 1;
    uint64_t line_start_ = 0;  // offset of the current line's first byte
    bool at_end_ = false;
    bool positions_ = true;  // false: messages without " at line {} column {}"
    std::optional<Failure> io_failure_;
    int depth_ = 0;
    std::bitset<kMaxDepth + 1> first_;  // per open container: no element or entry read yet
    std::string key_;
    std::string text_;                 // a string value of the wrong kind, for its message
    const char* token_start_ = nullptr;  // start of the number being read, kept across refills
    std::string token_spill_;
    std::string skip_stack_;
};

// Reads a whole document: read(reader) reads its one value, then only blanks may follow. The source (and the
// file behind it) is closed before the function returns, on every path.
template <class F>
Status read_whole_document(ByteSource source, F&& read) {
    Reader reader(std::move(source));
    Status s = read(reader);
    if (s) s = reader.finish();
    reader.close();
    return s;
}

// ---- Template definitions.

template <class F>
Status Reader::read_sequence(F&& element, std::string_view expected) {
    if (Status s = begin_sequence(expected); !s) return s;
    for (;;) {
        Result<bool> more = next_element();
        if (!more) return more.failure();
        if (!*more) break;
        if (Status s = element(*this); !s) return s;
    }
    return end_sequence();
}

template <size_t N, class F>
Status Reader::read_array(std::string_view expected, F&& element) {
    if (Status s = begin_sequence(expected); !s) return s;
    for (size_t index = 0; index < N; ++index) {
        Result<bool> more = next_element();
        if (!more) return more.failure();
        if (!*more) return invalid_length(index, expected);
        if (Status s = element(index); !s) return s;
    }
    return end_sequence();
}

template <size_t N>
Status Reader::read_f32_array(std::array<float, N>& out, std::string_view expected) {
    if (try_fast_f32_array(out.data(), N)) return {};
    return read_array<N>(expected, [&](size_t index) { return read_f32(out[index]); });
}

template <class F>
Status Reader::read_integer_key_map(uint64_t key_max, std::string_view key_expected, F&& value,
                                    std::string_view expected) {
    if (Status s = begin_map(expected); !s) return s;
    for (;;) {
        Result<std::optional<uint64_t>> key = next_integer_key(key_max, key_expected);
        if (!key) return key.failure();
        if (!*key) break;
        if (Status s = read_colon(); !s) return s;
        if (Status s = value(**key); !s) return s;
    }
    return end_map();
}

template <class F>
Status Reader::read_record(const RecordShape& shape, F&& read_field) {
    VEKO_DCHECK(shape.keys.size() <= 64);  // one bit of the seen and required masks per key
    Result<RecordForm> form = begin_record(shape);
    if (!form) return form.failure();
    const size_t count = shape.keys.size();
    if (*form == RecordForm::object) {
        uint64_t seen = 0;
        for (;;) {
            Result<size_t> field = next_record_field(shape, seen);
            if (!field) return field.failure();
            if (*field == std::string_view::npos) break;
            Status s = *field == count ? skip_value() : read_field(*field);
            if (!s) return s;
        }
        return end_record_object(shape, seen);
    }
    for (size_t field = 0; field < count; ++field) {
        Result<bool> more = next_element();
        if (!more) return more.failure();
        if (!*more) return end_record_array_early(shape, field);
        if (Status s = read_field(field); !s) return s;
    }
    return end_sequence();
}

}  // namespace veko::json
