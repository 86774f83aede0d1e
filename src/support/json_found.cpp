/*
 * Builds the texts that error messages use to name a value of the wrong kind or range: numbers in
 * backticks, strings in quotes with escapes, and arrays and objects by kind name. found_string
 * walks the UTF-8 text one code point at a time, writes hidden code points as hex escapes and
 * copies every other code point as its original bytes.
 */
#include "support/json_found.hpp"

#include <cstdint>
#include <variant>

#include "support/hidden_code_points.hpp"
#include "support/number_text.hpp"

namespace veko::json {
namespace {

// Decodes one UTF-8 sequence at text[i] (the text is valid UTF-8) and returns its length.
size_t decode(std::string_view text, size_t i, char32_t& c) {
    // The lead byte picks the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
    // otherwise four. A sequence that would run past the end of the text is taken as one byte
    // holding its raw value.
    const auto b0 = static_cast<uint8_t>(text[i]);
    auto cont = [&](size_t k) { return static_cast<char32_t>(static_cast<uint8_t>(text[i + k]) & 0x3F); };
    if (b0 < 0x80 || i + 1 >= text.size()) {
        c = b0;
        return 1;
    }
    if (b0 < 0xE0) {
        // Example: "é" is C3 A9, which gives (0x03 << 6) | 0x29 = 0xE9.
        c = (static_cast<char32_t>(b0 & 0x1F) << 6) | cont(1);
        return 2;
    }
    if (b0 < 0xF0 && i + 2 < text.size()) {
        c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (cont(1) << 6) | cont(2);
        return 3;
    }
    if (i + 3 < text.size()) {
        c = (static_cast<char32_t>(b0 & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
        return 4;
    }
    c = b0;
    return 1;
}

std::string mismatch_text(std::string_view kind, std::string_view found, std::string_view expected) {
    std::string out(kind);
    out.append(found);
    out += ", expected ";
    out.append(expected);
    return out;
}

}  // namespace

std::string found_unsigned(uint64_t value) {
    std::string out = "integer `";
    append_u64(out, value);
    out += '`';
    return out;
}

std::string found_signed(int64_t value) {
    std::string out = "integer `";
    append_i64(out, value);
    out += '`';
    return out;
}

std::string found_float(double value) {
    std::string out = "floating point `";
    append_f64_json(out, value);
    out += '`';
    return out;
}

std::string found_string(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "string \"";
    size_t i = 0;
    while (i < text.size()) {
        char32_t c;
        const size_t n = decode(text, i, c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default:
                if (is_hidden_code_point(c)) {
                    out += "\\u{";
                    bool started = false;
                    for (int shift = 20; shift >= 0; shift -= 4) {
                        const unsigned digit = (c >> shift) & 0xF;
                        if (digit != 0 || started || shift == 0) {
                            out += kHex[digit];
                            started = true;
                        }
                    }
                    out += '}';
                } else {
                    // Visible code points are copied as their n source bytes, not re-encoded.
                    out.append(text.substr(i, n));
                }
        }
        i += n;
    }
    out += '"';
    return out;
}

std::string found_value(const Value& value) {
    struct Visitor {
        std::string operator()(std::nullptr_t) const { return "null"; }
        std::string operator()(bool b) const { return b ? "boolean `true`" : "boolean `false`"; }
        std::string operator()(uint64_t u) const { return found_unsigned(u); }
        std::string operator()(int64_t i) const { return found_signed(i); }
        std::string operator()(double d) const { return found_float(d); }
        std::string operator()(const std::string& s) const { return found_string(s); }
        std::string operator()(const Array&) const { return "sequence"; }
        std::string operator()(const Object&) const { return "map"; }
    };
    // Dispatches on the alternative the value holds; each Visitor overload covers one alternative.
    return std::visit(Visitor{}, value.storage());
}

std::string invalid_type_text(std::string_view found, std::string_view expected) {
    return mismatch_text("invalid type: ", found, expected);
}

std::string invalid_value_text(std::string_view found, std::string_view expected) {
    return mismatch_text("invalid value: ", found, expected);
}

}  // namespace veko::json
