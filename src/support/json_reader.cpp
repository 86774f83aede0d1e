/*
 * A pull parser for JSON that callers drive value by value. They ask for a scalar, open a sequence
 * or map, step through its elements or keys, close it and finish, while the Reader pulls chunks
 * from its ByteSource as it needs them. cur_ and end_ bound the current chunk, and chunk_offset_,
 * line_ and line_start_ turn the position into the line and column of a message. depth_ and first_
 * record each open container and whether its first entry is still to come. Numbers try a fast path
 * inside the chunk first, and a number that crosses chunks keeps its text in token_spill_.
 */
#include "support/json_reader.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "support/json_found.hpp"
#include "support/json_write.hpp"
#include "support/number_text.hpp"
#include "support/utf8.hpp"

namespace veko::json {
namespace {

// These are message texts; the error functions add " at line {l} column {c}" when positions_ is
// on.
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kOutOfRange = "number out of range";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";

// Every power of ten up to 1e22 is exact in a double, so multiplying or dividing an exact
// significand by one of them rounds only once.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

inline int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string found_number(const Number& n) {
    switch (n.kind) {
        case Number::Kind::unsigned_integer: return found_unsigned(n.u);
        case Number::Kind::negative_integer: return found_signed(n.i);
        case Number::Kind::floating: break;
    }
    return found_float(n.f);
}

std::string positioned(std::string_view message, uint64_t line, uint64_t column) {
    std::string out(message);
    out += " at line ";
    append_u64(out, line);
    out += " column ";
    append_u64(out, column);
    return out;
}

// The nearest double of a decimal text that the number grammar accepted; false when it is beyond the
// double range.
bool text_to_double(std::string_view text, double& out) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec == std::errc()) return std::isfinite(out);
    // Out of range either way: strtod tells overflow (infinite) from underflow (zero or subnormal).
    const std::string copy(text);
    // strtod needs a NUL-terminated text, hence the copy. An infinite result returns false, while
    // a zero or subnormal result is kept.
    out = std::strtod(copy.c_str(), nullptr);
    return std::isfinite(out);
}

}  // namespace

// Nothing is read until the first peek or skip_blanks pulls a chunk.
Reader::Reader(ByteSource source) : source_(std::move(source)) {}

// ---- Bytes and positions.

inline int Reader::peek() {
    // Returns the current byte as 0..255 without consuming it. It refills when the chunk is used
    // up, and returns -1 at the end of input or after a failed read.
    if (cur_ != end_) [[likely]]
        return static_cast<unsigned char>(*cur_);
    return refill() ? static_cast<unsigned char>(*cur_) : -1;
}

bool Reader::refill() {
    // Once the source has ended or failed, every later refill returns false without asking the
    // source again.
    if (at_end_) return false;
    // While a number token is kept (token_start_ set), its part in the old chunk is copied to
    // token_spill_ before the source replaces that chunk.
    if (token_start_ != nullptr) token_spill_.append(token_start_, static_cast<size_t>(end_ - token_start_));
    // chunk_offset_ becomes the document offset of the next chunk's first byte, so chunk_offset_ +
    // (cur_ - chunk_begin_) stays the document offset across chunks.
    chunk_offset_ += static_cast<uint64_t>(end_ - chunk_begin_);
    Result<std::string_view> chunk = source_.next_chunk();
    if (!chunk || chunk->empty()) {
        // A failed read is stored and treated as the end of input; the error functions and finish
        // return it in place of their own message.
        if (!chunk) io_failure_ = std::move(chunk).failure();
        at_end_ = true;
        cur_ = end_ = chunk_begin_ = nullptr;
        // At the end of input token_start_ follows the pointers to null, so the kept text lies
        // wholly in token_spill_ and the in-chunk remainder has length zero.
        if (token_start_ != nullptr) token_start_ = end_;
        return false;
    }
    chunk_begin_ = cur_ = chunk->data();
    end_ = cur_ + chunk->size();
    // The kept token goes on at the start of the new chunk.
    if (token_start_ != nullptr) token_start_ = cur_;
    return true;
}

// Skips space, tab, CR and LF, counting lines, and returns the next other byte without consuming
// it, or -1 at the end of input.
int Reader::skip_blanks() {
    for (;;) {
        while (cur_ != end_) {
            const char c = *cur_;
            if (c == ' ' || c == '\t' || c == '\r') {
                ++cur_;
            } else if (c == '\n') {
                ++cur_;
                ++line_;
                // line_start_ is the document offset just after the line feed, so a column is
                // offset - line_start_, counting from 1 for the first consumed byte.
                line_start_ = chunk_offset_ + static_cast<uint64_t>(cur_ - chunk_begin_);
            } else {
                return static_cast<unsigned char>(c);
            }
        }
        if (!refill()) return -1;
    }
}

// Consumes the byte the reader looks at, which may be a line feed (a faulty byte inside a token).
#define VEKO_TAKE(c)                                                                  \
    do {                                                                              \
        ++cur_;                                                                       \
        if ((c) == '\n') {                                                            \
            ++line_;                                                                  \
            line_start_ = chunk_offset_ + static_cast<uint64_t>(cur_ - chunk_begin_); \
        }                                                                             \
    } while (false)

// Positions the message at the last consumed byte. Example: with that byte at offset 10 and its
// line starting at offset 4, the offset of cur_ is 11 and the column is 7.
Failure Reader::error_here(std::string_view message) {
    if (io_failure_) return *io_failure_;
    if (!positions_) return fail(std::string(message));
    const uint64_t offset = chunk_offset_ + static_cast<uint64_t>(cur_ - chunk_begin_);
    return fail(positioned(message, line_, offset - line_start_));
}

// Positions the message at the byte not yet consumed: peek refills first, then the column counts
// that byte by adding 1. At the end of input the column is the one after the last byte, and a
// pending line feed reports column 0 of the next line.
Failure Reader::error_at_next_byte(std::string_view message) {
    const int c = peek();
    if (io_failure_) return *io_failure_;
    if (!positions_) return fail(std::string(message));
    const uint64_t offset = chunk_offset_ + static_cast<uint64_t>(cur_ - chunk_begin_);
    if (c == '\n') return fail(positioned(message, line_ + 1, 0));
    return fail(positioned(message, line_, offset - line_start_ + (c >= 0 ? 1 : 0)));
}

// ---- Literals, numbers and strings.

Status Reader::parse_ident(std::string_view rest) {
    // Checks the rest of a literal whose first byte the caller consumed. The mismatching byte is
    // consumed before the check, so the column points at it.
    for (const char expected : rest) {
        const int c = peek();
        if (c < 0) return error_here(kEofValue);
        VEKO_TAKE(c);
        if (c != static_cast<unsigned char>(expected)) return error_here("expected ident");
    }
    return {};
}

// A plain number that lies wholly inside the chunk, with the byte after it too, and converts exactly in one
// step: read without refill checks. False (nothing consumed) sends every other number down parse_number.
inline bool Reader::try_fast_number(Number& n) {
    // Example: "1.25," in one chunk gives significand 125 and exponent -2, and 125 / 1e2 = 1.25
    // with one rounding; cur_ then moves to the comma.
    const char* p = cur_;
    const char* const e = end_;
    const bool negative = *p == '-';
    if (negative) ++p;
    const char* const start = p;
    uint64_t significand = 0;
    while (p != e && is_digit(static_cast<unsigned char>(*p))) significand = significand * 10 + static_cast<uint64_t>(*p++ - '0');
    const ptrdiff_t integer_digits = p - start;
    // Refuses a number with no integer digit, a leading zero before more digits, or one that
    // reaches the chunk's end and may go on in the next chunk; the general path decides those.
    if (integer_digits == 0 || p == e || (*start == '0' && integer_digits > 1)) return false;
    ptrdiff_t digits = integer_digits;
    int exponent = 0;
    bool is_float = false;
    if (*p == '.') {
        is_float = true;
        const char* const fraction = ++p;
        while (p != e && is_digit(static_cast<unsigned char>(*p))) significand = significand * 10 + static_cast<uint64_t>(*p++ - '0');
        if (p == fraction || p == e) return false;
        digits += p - fraction;
        exponent = -static_cast<int>(p - fraction);
    }
    // Up to 19 decimal digits always fit a uint64_t. The loops above may wrap on longer numbers,
    // but those are refused here before the value is used.
    if (digits > 19) return false;
    if (*p == 'e' || *p == 'E') {
        is_float = true;
        ++p;
        bool negative_exponent = false;
        if (p != e && (*p == '+' || *p == '-')) negative_exponent = *p++ == '-';
        const char* const written = p;
        int value = 0;
        while (p != e && is_digit(static_cast<unsigned char>(*p)) && p - written < 4) value = value * 10 + (*p++ - '0');
        if (p == written || p == e || is_digit(static_cast<unsigned char>(*p))) return false;
        exponent += negative_exponent ? -value : value;
    }
    if (!is_float) {
        if (!negative) {
            n.kind = Number::Kind::unsigned_integer;
            n.u = significand;
        } else if (significand != 0 && significand <= uint64_t{1} << 63) {
            n.kind = Number::Kind::negative_integer;
            // 0 - significand is computed in unsigned arithmetic, so a significand of 2^63 becomes
            // INT64_MIN.
            n.i = static_cast<int64_t>(0 - significand);
        } else {
            return false;
        }
    } else {
        // Only significands up to 2^53 with powers up to 1e22 convert exactly in one step;
        // parse_number handles the rest.
        if (significand > (uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
        const auto s = static_cast<double>(significand);
        n.kind = Number::Kind::floating;
        n.f = exponent >= 0 ? s * kPow10[exponent] : s / kPow10[-exponent];
        if (negative) n.f = -n.f;
    }
    cur_ = p;
    return true;
}

// An array of n plain numbers on one line inside the chunk, read in one go; false (nothing consumed) sends
// everything else down the general path, which also produces the messages.
bool Reader::try_fast_f32_array(float* out, size_t n) {
    // Reads "[", then n comma-separated numbers, then "]", all inside the current chunk and with
    // no line feed, since blanks() does not pass one. Any other shape, including a count other
    // than n, restores cur_ and returns false.
    const char* const start = cur_;
    auto blanks = [&] {
        while (cur_ != end_ && (*cur_ == ' ' || *cur_ == '\t' || *cur_ == '\r')) ++cur_;
        return cur_ != end_;
    };
    auto give_up = [&] {
        cur_ = start;
        return false;
    };
    // The depth test keeps this path from accepting an array that open_container would refuse.
    // depth_ itself is not changed, because the whole array is consumed here.
    if (depth_ >= kMaxDepth || !blanks() || *cur_ != '[') return give_up();
    ++cur_;
    for (size_t i = 0; i < n; ++i) {
        if (i != 0) {
            if (!blanks() || *cur_ != ',') return give_up();
            ++cur_;
        }
        Number number;
        // try_fast_number also needs a byte after the number inside the chunk, so a number at the
        // chunk's end gives up.
        if (!blanks() || (*cur_ != '-' && !is_digit(static_cast<unsigned char>(*cur_))) || !try_fast_number(number))
            return give_up();
        switch (number.kind) {
            case Number::Kind::unsigned_integer: out[i] = static_cast<float>(number.u); break;
            case Number::Kind::negative_integer: out[i] = static_cast<float>(number.i); break;
            case Number::Kind::floating: out[i] = static_cast<float>(number.f); break;
        }
    }
    if (!blanks() || *cur_ != ']') return give_up();
    ++cur_;
    return true;
}

Result<Number> Reader::parse_number() {
    if (Number n; try_fast_number(n)) return n;
    // The token is kept across refills only for the rare numbers that need the full text to convert.
    token_start_ = cur_;
    // token_spill_ may still hold text from an earlier number.
    token_spill_.clear();
    // EndToken clears token_start_ on every return, so later refills stop copying bytes into
    // token_spill_.
    struct EndToken {
        Reader& reader;
        ~EndToken() { reader.token_start_ = nullptr; }
    } end_token{*this};

    bool negative = false;
    int c = peek();
    if (c == '-') {
        negative = true;
        // After a minus sign a digit must follow. The end of input here is EOF while parsing a
        // value.
        ++cur_;
        c = peek();
        if (c < 0) return error_here(kEofValue);
        VEKO_TAKE(c);
        if (!is_digit(c)) return error_here(kInvalidNumber);
    } else {
        // Every caller has already seen a minus sign or a digit here, so this digit is consumed
        // unchecked.
        ++cur_;
    }

    uint64_t significand = static_cast<uint64_t>(c - '0');
    bool truncated = false;  // digits beyond 64 bits were dropped from the significand
    int64_t exponent = 0;    // decimal exponent of the significand's last digit
    if (c == '0') {
        c = peek();
        // A leading zero may not be followed by another digit: "01" fails at the 1.
        if (is_digit(c)) return error_at_next_byte(kInvalidNumber);
    } else {
        for (;;) {
            c = peek();
            if (!is_digit(c)) break;
            ++cur_;
            const auto digit = static_cast<uint64_t>(c - '0');
            // Once 64 bits are full, each further integer digit only raises the decimal exponent.
            // Example: twenty 9s keep nineteen of them and set exponent to 1.
            if (truncated) {
                ++exponent;
            } else if (significand > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
                truncated = true;
                ++exponent;
            } else {
                significand = significand * 10 + digit;
            }
        }
    }

    // A truncated integer cannot be held exactly, so it becomes a float.
    bool is_float = truncated;
    if (c == '.') {
        is_float = true;
        ++cur_;
        bool any_digit = false;
        for (;;) {
            c = peek();
            if (!is_digit(c)) break;
            ++cur_;
            any_digit = true;
            const auto digit = static_cast<uint64_t>(c - '0');
            // Fraction digits beyond the 64-bit significand are dropped without changing the
            // exponent, since they lie below its last kept digit.
            if (truncated) continue;
            if (significand > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
                truncated = true;
            } else {
                significand = significand * 10 + digit;
                // Each kept fraction digit lowers the power of the last digit: "2.50" ends with
                // significand 250 and exponent -2.
                --exponent;
            }
        }
        // A dot needs a digit after it: "1." at the end of input reports EOF, and "1.x" reports an
        // invalid number.
        if (!any_digit) return error_at_next_byte(c < 0 ? kEofValue : kInvalidNumber);
    }
    if (c == 'e' || c == 'E') {
        is_float = true;
        ++cur_;
        c = peek();
        bool negative_exponent = false;
        if (c == '+' || c == '-') {
            negative_exponent = c == '-';
            ++cur_;
        }
        c = peek();
        // The exponent needs at least one digit after the optional sign.
        if (c < 0) return error_here(kEofValue);
        VEKO_TAKE(c);
        if (!is_digit(c)) return error_here(kInvalidNumber);
        int64_t written = c - '0';
        for (;;) {
            c = peek();
            if (!is_digit(c)) break;
            ++cur_;
            written = written * 10 + (c - '0');
            // Example: "1e99999999999" is refused as out of range, while "1e-99999999999" and
            // "0e99999999999" become zero with the number's sign once their remaining digits are
            // consumed.
            if (written > std::numeric_limits<int32_t>::max()) {
                // An exponent beyond 32 bits: infinite magnitudes are refused, the rest is zero.
                if (significand != 0 && !negative_exponent) return error_here(kOutOfRange);
                while (is_digit(peek())) ++cur_;
                Number zero;
                zero.kind = Number::Kind::floating;
                zero.f = negative ? -0.0 : 0.0;
                return zero;
            }
        }
        // written is below 2^31 here, so the int64_t sum stays in range.
        exponent += negative_exponent ? -written : written;
    }

    Number n;
    if (!is_float) {
        if (!negative) {
            n.kind = Number::Kind::unsigned_integer;
            n.u = significand;
            return n;
        }
        // Magnitudes up to 2^63 fit an int64_t. "-0" has significand 0 and falls through to a
        // float, -0.0.
        if (significand != 0 && significand <= uint64_t{1} << 63) {
            n.kind = Number::Kind::negative_integer;
            n.i = static_cast<int64_t>(0 - significand);
            return n;
        }
        // -0 and negative integers beyond 64 bits are floats.
    }
    n.kind = Number::Kind::floating;
    // Example: "-1.5" has significand 15 and exponent -1, so 15 / 1e1 = 1.5, which is then
    // negated.
    if (!truncated && significand <= (uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
        // Both operands are exact, so one rounding gives the nearest double.
        const auto s = static_cast<double>(significand);
        n.f = exponent >= 0 ? s * kPow10[exponent] : s / kPow10[-exponent];
        if (negative) n.f = -n.f;
        return n;
    }
    std::string_view text;
    // Without a refill the whole token is still in the chunk and is read in place. Otherwise its
    // last part is appended to what refill spilled.
    if (token_spill_.empty()) {
        text = std::string_view(token_start_, static_cast<size_t>(cur_ - token_start_));
    } else {
        token_spill_.append(token_start_, static_cast<size_t>(cur_ - token_start_));
        text = token_spill_;
    }
    // text_to_double fails only beyond the double range: "1e400" is out of range, while "1e-400"
    // gives 0.
    if (!text_to_double(text, n.f)) return error_at_next_byte(kOutOfRange);
    return n;
}

// Checks the number grammar and consumes the token without building a value, for skip_value.
Status Reader::skip_number() {
    int c = peek();
    if (c == '-') ++cur_;
    c = peek();
    if (c < 0) return error_here(kInvalidNumber);
    VEKO_TAKE(c);
    if (c == '0') {
        if (is_digit(peek())) return error_at_next_byte(kInvalidNumber);
    } else if (is_digit(c)) {
        while (is_digit(peek())) ++cur_;
    } else {
        return error_here(kInvalidNumber);
    }
    c = peek();
    if (c == '.') {
        ++cur_;
        bool any_digit = false;
        while (is_digit(peek())) {
            ++cur_;
            any_digit = true;
        }
        if (!any_digit) return error_at_next_byte(kInvalidNumber);
        c = peek();
    }
    if (c == 'e' || c == 'E') {
        ++cur_;
        c = peek();
        if (c == '+' || c == '-') ++cur_;
        c = peek();
        if (c < 0) return error_here(kInvalidNumber);
        VEKO_TAKE(c);
        if (!is_digit(c)) return error_here(kInvalidNumber);
        while (is_digit(peek())) ++cur_;
    }
    return {};
}

// Reads exactly four hex digits of either case: "00E9" gives 233. A non-hex byte is consumed
// first, so the column points at it.
Result<unsigned> Reader::parse_hex4() {
    unsigned n = 0;
    for (int k = 0; k < 4; ++k) {
        const int c = peek();
        if (c < 0) return error_here(kEofString);
        VEKO_TAKE(c);
        const int v = hex_value(c);
        if (v < 0) return error_here(kInvalidEscape);
        n = n * 16 + static_cast<unsigned>(v);
    }
    return n;
}

Status Reader::parse_escape(std::string& out) {
    int c = peek();
    if (c < 0) return error_here(kEofString);
    VEKO_TAKE(c);
    switch (c) {
        case '"': out += '"'; return {};
        case '\\': out += '\\'; return {};
        case '/': out += '/'; return {};
        case 'b': out += '\b'; return {};
        case 'f': out += '\f'; return {};
        case 'n': out += '\n'; return {};
        case 'r': out += '\r'; return {};
        case 't': out += '\t'; return {};
        case 'u': break;
        default: return error_here(kInvalidEscape);
    }
    Result<unsigned> first = parse_hex4();
    if (!first) return first.failure();
    // A trailing surrogate cannot start a pair.
    if (*first >= 0xDC00 && *first <= 0xDFFF) return error_here(kLoneSurrogate);
    if (*first < 0xD800 || *first > 0xDBFF) {
        append_utf8(out, static_cast<char32_t>(*first));
        return {};
    }
    // A leading surrogate: its trailing half must follow as a second escape.
    for (const int expected : {'\\', 'u'}) {
        c = peek();
        if (c < 0) return error_here(kEofString);
        VEKO_TAKE(c);
        if (c != expected) return error_here(kEndOfHexEscape);
    }
    Result<unsigned> second = parse_hex4();
    if (!second) return second.failure();
    if (*second < 0xDC00 || *second > 0xDFFF) return error_here(kLoneSurrogate);
    append_utf8(out, 0x10000 + ((static_cast<char32_t>(*first) - 0xD800) << 10) +
                         (static_cast<char32_t>(*second) - 0xDC00));
    return {};
}

Status Reader::parse_string(std::string& out) {
    out.clear();
    for (;;) {
        const char* p = cur_;
        // Finds the run of plain bytes up to a quote, a backslash or a control byte, then copies
        // it with one append per chunk.
        while (p != end_) {
            const auto b = static_cast<unsigned char>(*p);
            if (b == '"' || b == '\\' || b < 0x20) break;
            ++p;
        }
        out.append(cur_, static_cast<size_t>(p - cur_));
        cur_ = p;
        const int c = peek();
        if (c < 0) return error_here(kEofString);
        if (c == '"') {
            ++cur_;
            // UTF-8 is checked once, after the closing quote, over the whole decoded string,
            // escapes included.
            if (!is_valid_utf8(out)) return error_here("invalid unicode code point");
            return {};
        }
        if (c == '\\') {
            ++cur_;
            if (Status s = parse_escape(out); !s) return s;
        } else if (c < 0x20) {
            VEKO_TAKE(c);
            return error_here(kControlCharacter);
        }
    }
}

// Works like parse_string but keeps nothing. Escapes are checked only for their form, so an
// unpaired surrogate escape passes, and the bytes are not checked as UTF-8.
Status Reader::skip_string() {
    for (;;) {
        while (cur_ != end_) {
            const auto b = static_cast<unsigned char>(*cur_);
            if (b == '"' || b == '\\' || b < 0x20) break;
            ++cur_;
        }
        const int c = peek();
        if (c < 0) return error_here(kEofString);
        if (c == '"') {
            ++cur_;
            return {};
        }
        if (c == '\\') {
            ++cur_;
            const int e = peek();
            if (e < 0) return error_here(kEofString);
            VEKO_TAKE(e);
            switch (e) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
                case 'u':
                    if (Result<unsigned> h = parse_hex4(); !h) return h.failure();
                    break;
                default: return error_here(kInvalidEscape);
            }
        } else if (c < 0x20) {
            VEKO_TAKE(c);
            return error_here(kControlCharacter);
        }
    }
}

// ---- Values of the wrong kind.

Failure Reader::invalid_type_at_next_value(std::string_view expected) {
    // Reads the whole value of the wrong kind so the message can name it and point past it. A
    // container is named by its opening byte and not read. If the value is itself malformed, that
    // error is returned instead.
    const int c = peek();
    switch (c) {
        case 'n':
            ++cur_;
            if (Status s = parse_ident("ull"); !s) return std::move(s).failure();
            return error_here(invalid_type_text("null", expected));
        case 't':
            ++cur_;
            if (Status s = parse_ident("rue"); !s) return std::move(s).failure();
            return error_here(invalid_type_text("boolean `true`", expected));
        case 'f':
            ++cur_;
            if (Status s = parse_ident("alse"); !s) return std::move(s).failure();
            return error_here(invalid_type_text("boolean `false`", expected));
        case '"':
            ++cur_;
            if (Status s = parse_string(text_); !s) return std::move(s).failure();
            return error_here(invalid_type_text(found_string(text_), expected));
        // error_at_next_byte points at the bracket itself, which stays unread.
        case '[': return error_at_next_byte(invalid_type_text("sequence", expected));
        case '{': return error_at_next_byte(invalid_type_text("map", expected));
        default: break;
    }
    if (c == '-' || is_digit(c)) {
        Result<Number> n = parse_number();
        if (!n) return std::move(n).failure();
        return error_at_next_byte(invalid_type_text(found_number(*n), expected));
    }
    return error_at_next_byte(kExpectedValue);
}

// ---- Scalars.

Result<Number> Reader::read_number(std::string_view expected) {
    const int c = skip_blanks();
    if (c == '-' || is_digit(c)) return parse_number();
    // At the end of input the column is the one after the last byte.
    if (c < 0) return error_at_next_byte(kEofValue);
    return invalid_type_at_next_value(expected);
}

Status Reader::read_bool(bool& out) {
    const int c = skip_blanks();
    if (c == 't' || c == 'f') {
        ++cur_;
        out = c == 't';
        return parse_ident(out ? "rue" : "alse");
    }
    if (c < 0) return error_at_next_byte(kEofValue);
    return invalid_type_at_next_value("a boolean");
}

// Example: for u8, with max 255, 300 fails as "invalid value: integer `300`, expected u8". -1
// fails as an invalid value too, and 1.5 as an invalid type.
Status Reader::read_unsigned(uint64_t& out, uint64_t max, std::string_view expected) {
    Result<Number> n = read_number(expected);
    if (!n) return n.failure();
    switch (n->kind) {
        case Number::Kind::unsigned_integer:
            if (n->u > max) return error_at_next_byte(invalid_value_text(found_unsigned(n->u), expected));
            out = n->u;
            return {};
        case Number::Kind::negative_integer:
            return error_at_next_byte(invalid_value_text(found_signed(n->i), expected));
        case Number::Kind::floating: break;
    }
    return error_at_next_byte(invalid_type_text(found_float(n->f), expected));
}

Status Reader::read_u8(uint8_t& out) {
    uint64_t v = 0;
    if (Status s = read_unsigned(v, std::numeric_limits<uint8_t>::max(), "u8"); !s) return s;
    out = static_cast<uint8_t>(v);
    return {};
}

Status Reader::read_u32(uint32_t& out) {
    uint64_t v = 0;
    if (Status s = read_unsigned(v, std::numeric_limits<uint32_t>::max(), "u32"); !s) return s;
    out = static_cast<uint32_t>(v);
    return {};
}

Status Reader::read_usize(uint64_t& out) { return read_unsigned(out, std::numeric_limits<uint64_t>::max(), "usize"); }

// Tries the fast path first. A number it refuses, or a value that is not a number, goes through
// read_number, which also builds the messages. The result is then rounded to float.
Status Reader::read_f32(float& out) {
    Number fast;
    const int c = skip_blanks();
    const bool is_fast = (c == '-' || is_digit(c)) && try_fast_number(fast);
    Result<Number> n = is_fast ? Result<Number>(fast) : read_number("f32");
    if (!n) return n.failure();
    switch (n->kind) {
        case Number::Kind::unsigned_integer: out = static_cast<float>(n->u); break;
        case Number::Kind::negative_integer: out = static_cast<float>(n->i); break;
        case Number::Kind::floating: out = static_cast<float>(n->f); break;
    }
    return {};
}

Status Reader::read_string(std::string& out, std::string_view expected) {
    const int c = skip_blanks();
    if (c == '"') {
        ++cur_;
        return parse_string(out);
    }
    if (c < 0) return error_at_next_byte(kEofValue);
    return invalid_type_at_next_value(expected);
}

// Consumes only a null. Any other value stays unread and gives false, so the caller can read it as
// something else.
Result<bool> Reader::read_null() {
    if (skip_blanks() != 'n') return false;
    ++cur_;
    if (Status s = parse_ident("ull"); !s) return s.failure();
    return true;
}

// ---- Containers.

// Consumes the opening bracket or brace the reader stands on, one level deeper.
Status Reader::open_container() {
    // depth_ rises only while below kMaxDepth, so it never goes above it.
    if (depth_ >= kMaxDepth) return error_at_next_byte("recursion limit exceeded");
    ++cur_;
    // Marks that no entry has been read yet at the new depth, which decides whether a comma is
    // due.
    first_[static_cast<size_t>(++depth_)] = true;
    return {};
}

Status Reader::begin_container(char opening, std::string_view expected) {
    const int c = skip_blanks();
    if (c == opening) return open_container();
    if (c < 0) return error_at_next_byte(kEofValue);
    return invalid_type_at_next_value(expected);
}

Status Reader::begin_sequence(std::string_view expected) { return begin_container('[', expected); }

// Returns true when an element follows, with nothing consumed, and false at the closing bracket,
// which end_sequence consumes. Before the first element no comma is wanted. After it one comma is
// consumed, and a bracket right after that comma is a trailing comma.
Result<bool> Reader::next_element() {
    int c = skip_blanks();
    if (c == ']') return false;
    if (first_[static_cast<size_t>(depth_)]) {
        if (c < 0) return error_at_next_byte(kEofList);
        first_[static_cast<size_t>(depth_)] = false;
        return true;
    }
    if (c == ',') {
        ++cur_;
        c = skip_blanks();
        if (c == ']') return error_at_next_byte(kTrailingComma);
        if (c < 0) return error_at_next_byte(kEofValue);
        return true;
    }
    if (c < 0) return error_at_next_byte(kEofList);
    return error_at_next_byte("expected `,` or `]`");
}

// Closes the sequence when the bracket follows. A comma means more elements than the caller
// expected, reported at the byte after it.
Status Reader::end_sequence() {
    int c = skip_blanks();
    if (c == ']') {
        ++cur_;
        --depth_;
        return {};
    }
    if (c == ',') {
        ++cur_;
        c = skip_blanks();
        return error_at_next_byte(c == ']' ? kTrailingComma : kTrailingCharacters);
    }
    if (c < 0) return error_at_next_byte(kEofList);
    return error_at_next_byte(kTrailingCharacters);
}

// Counts a sequence as open again with its first element already read, so next_element expects a
// comma next.
void Reader::resume_sequence() {
    ++depth_;
    first_[static_cast<size_t>(depth_)] = false;
}

// Moves forward only when all the bytes are in the current chunk. line_ is not updated, so
// positions stay right only if the bytes hold no line feed.
bool Reader::pass_over(uint64_t bytes) {
    if (bytes > static_cast<uint64_t>(end_ - cur_)) return false;
    cur_ += bytes;
    return true;
}

// The message points just past the closing bracket the reader stands on.
Failure Reader::invalid_length(size_t length, std::string_view expected) {
    ++cur_;  // the closing bracket
    std::string message = "invalid length ";
    append_u64(message, length);
    message += ", expected ";
    message.append(expected);
    return error_here(message);
}

Status Reader::begin_map(std::string_view expected) { return begin_container('{', expected); }

// Before a key: true when one follows (its opening quote consumed), false at the closing brace.
Result<bool> Reader::before_key() {
    int c = skip_blanks();
    if (c == '}') return false;
    // Before the first key no comma is wanted. Later a comma must come first, and a brace right
    // after that comma is a trailing comma.
    if (first_[static_cast<size_t>(depth_)]) {
        if (c < 0) return error_at_next_byte(kEofObject);
        first_[static_cast<size_t>(depth_)] = false;
    } else if (c == ',') {
        ++cur_;
        c = skip_blanks();
    } else {
        return error_at_next_byte(c < 0 ? kEofObject : "expected `,` or `}`");
    }
    if (c != '"') {
        if (c == '}') return error_at_next_byte(kTrailingComma);
        return error_at_next_byte(c < 0 ? kEofValue : "key must be a string");
    }
    ++cur_;
    return true;
}

// The view points into key_, which the next key read overwrites.
Result<std::optional<std::string_view>> Reader::next_key() {
    Result<bool> more = before_key();
    if (!more) return more.failure();
    if (!*more) return std::optional<std::string_view>();
    if (Status s = parse_string(key_); !s) return s.failure();
    return std::optional<std::string_view>(key_);
}

Result<std::optional<uint64_t>> Reader::next_integer_key(uint64_t key_max, std::string_view key_expected) {
    Result<bool> more = before_key();
    if (!more) return more.failure();
    if (!*more) return std::optional<uint64_t>();
    Result<uint64_t> key = integer_key_after_quote(key_max, key_expected);
    if (!key) return key.failure();
    return std::optional<uint64_t>(*key);
}

// Parses a quoted key such as "42" as a number right after its opening quote, then needs the
// closing quote. "4a" fails at the a, "-1" as an invalid value and "1.5" as an invalid type.
Result<uint64_t> Reader::integer_key_after_quote(uint64_t key_max, std::string_view key_expected) {
    const int c = peek();
    if (c != '-' && !is_digit(c)) return error_at_next_byte("invalid value: expected key to be a number in quotes");
    Result<Number> n = parse_number();
    if (!n) return n.failure();
    if (n->kind == Number::Kind::floating)
        return error_at_next_byte(invalid_type_text(found_float(n->f), key_expected));
    if (n->kind == Number::Kind::negative_integer)
        return error_at_next_byte(invalid_value_text(found_signed(n->i), key_expected));
    if (n->u > key_max) return error_at_next_byte(invalid_value_text(found_unsigned(n->u), key_expected));
    if (peek() != '"') return error_at_next_byte("expected `\"`");
    ++cur_;
    return n->u;
}

Result<uint64_t> Reader::integer_key_from_text(std::string_view key, uint64_t key_max,
                                               std::string_view key_expected) {
    // The key as a JSON text would hold it after its opening quote, escapes and closing quote included.
    std::string quoted;
    append_quoted(quoted, key);
    // substr(1) drops the opening quote so the reader starts where integer_key_after_quote
    // expects. Positions are off because they would refer to this private text.
    Reader reader(ByteSource::from_memory(std::string_view(quoted).substr(1)));
    reader.positions_ = false;
    return reader.integer_key_after_quote(key_max, key_expected);
}

Status Reader::read_colon() {
    const int c = skip_blanks();
    if (c == ':') {
        ++cur_;
        return {};
    }
    return error_at_next_byte(c < 0 ? kEofObject : "expected `:`");
}

Status Reader::end_map() {
    const int c = skip_blanks();
    if (c == '}') {
        ++cur_;
        --depth_;
        return {};
    }
    if (c == ',') return error_at_next_byte(kTrailingComma);
    return error_at_next_byte(c < 0 ? kEofObject : kTrailingCharacters);
}

// ---- Records.

Result<Reader::RecordForm> Reader::begin_record(const RecordShape& shape) {
    // A record may be written as an object or as an array; the form returned tells the caller
    // which calls step through it.
    const int c = skip_blanks();
    if (c == '{' || c == '[') {
        if (Status s = open_container(); !s) return s.failure();
        return c == '{' ? RecordForm::object : RecordForm::array;
    }
    if (c < 0) return error_at_next_byte(kEofValue);
    return invalid_type_at_next_value(shape.name);
}

// Returns the field index of the next key, shape.keys.size() for an unknown key, or npos at the
// closing brace. Bit i of seen is set once field i has been read, so field 2 sets bit 4, and a
// second occurrence fails as a duplicate.
Result<size_t> Reader::next_record_field(const RecordShape& shape, uint64_t& seen) {
    Result<std::optional<std::string_view>> key = next_key();
    if (!key) return key.failure();
    if (!*key) return std::string_view::npos;
    const std::string_view name = **key;
    size_t field = shape.keys.size();
    // match_key, when given, maps a name to an index in place of the linear search.
    if (shape.match_key != nullptr) {
        field = shape.match_key(name);
    } else {
        for (size_t i = 0; i < shape.keys.size(); ++i) {
            if (shape.keys[i] == name) {
                field = i;
                break;
            }
        }
    }
    if (field < shape.keys.size()) {
        const uint64_t bit = uint64_t{1} << field;
        if ((seen & bit) != 0) {
            // Reported where the reader stands once it has looked past the key's trailing blanks.
            skip_blanks();
            std::string message = "duplicate field `";
            message.append(name);
            message += '`';
            return error_at_next_byte(message);
        }
        seen |= bit;
    }
    if (Status s = read_colon(); !s) return s.failure();
    return field;
}

Status Reader::end_record_object(const RecordShape& shape, uint64_t seen) {
    // Example: required 0b101 and seen 0b001 leave missing 0b100, so the message names keys[2].
    const uint64_t missing = shape.required & ~seen;
    if (missing != 0) {
        ++cur_;  // the closing brace
        std::string message = "missing field `";
        message.append(shape.keys[static_cast<size_t>(std::countr_zero(missing))]);
        message += '`';
        return error_here(message);
    }
    return end_map();
}

// Called when the array closes after `field` elements, so the required bits from field upward are
// missing. Example: field 1 with required 0b110 reports invalid length 1.
Status Reader::end_record_array_early(const RecordShape& shape, size_t field) {
    const uint64_t missing = shape.required & ~((uint64_t{1} << field) - 1);
    if (missing != 0) return invalid_length(static_cast<size_t>(std::countr_zero(missing)), shape.length_expected);
    return end_sequence();
}

// ---- Skipping and the end of the document.

Status Reader::skip_value() {
    // Frames of the open containers ('[' or '{'), innermost last; no depth limit.
    std::string& frames = skip_stack_;
    frames.clear();
    // Each pass reads one value. The loop after it consumes closers and at most one comma, then,
    // inside an object, the next key and colon, so the next pass starts at a value.
    for (;;) {
        int c = skip_blanks();
        bool opened = false;
        switch (c) {
            case 'n': ++cur_; if (Status s = parse_ident("ull"); !s) return s; break;
            case 't': ++cur_; if (Status s = parse_ident("rue"); !s) return s; break;
            case 'f': ++cur_; if (Status s = parse_ident("alse"); !s) return s; break;
            case '"': ++cur_; if (Status s = skip_string(); !s) return s; break;
            case '[':
            case '{':
                ++cur_;
                frames.push_back(static_cast<char>(c));
                opened = true;
                break;
            case -1: return error_at_next_byte(kEofValue);
            default:
                if (c != '-' && !is_digit(c)) return error_at_next_byte(kExpectedValue);
                if (Status s = skip_number(); !s) return s;
        }
        if (frames.empty()) return {};
        // Right after an opening bracket or brace no comma is allowed, only a closer or the first
        // entry.
        bool accept_comma = !opened;
        char frame = frames.back();
        for (;;) {
            c = skip_blanks();
            if (c == ',' && accept_comma) {
                ++cur_;
                break;
            }
            if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
                ++cur_;
                frames.pop_back();
                if (frames.empty()) return {};
                frame = frames.back();
                accept_comma = true;
                continue;
            }
            if (c < 0) return error_at_next_byte(frame == '[' ? kEofList : kEofObject);
            if (accept_comma) return error_at_next_byte(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
            // A container that was just opened and holds an entry falls through to read its first
            // key, in an object, or its first value.
            break;
        }
        if (frame == '{') {
            c = skip_blanks();
            if (c != '"') return error_at_next_byte(c < 0 ? kEofObject : "key must be a string");
            ++cur_;
            if (Status s = skip_string(); !s) return s;
            c = skip_blanks();
            if (c != ':') return error_at_next_byte(c < 0 ? kEofObject : "expected `:`");
            ++cur_;
        }
    }
}

// Only blanks may follow the document. A read failure that ended the input is still reported, even
// when the text read so far was complete.
Status Reader::finish() {
    if (skip_blanks() >= 0) return error_at_next_byte(kTrailingCharacters);
    if (io_failure_) return *io_failure_;
    return {};
}

#undef VEKO_TAKE

}  // namespace veko::json
