#include "support/json_found.hpp"

#include <cstdint>
#include <variant>

#include "support/number_text.hpp"

namespace veko::json {
namespace {

// Code points written as \u{..} because they show nothing by themselves: controls, separators other than
// the plain space, format characters, private use, non-characters and the common combining marks.
bool is_hidden(char32_t c) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kHidden[] = {
        {0x00, 0x1F},       {0x7F, 0x9F},       {0xA0, 0xA0},       {0xAD, 0xAD},       {0x300, 0x36F},
        {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x890, 0x891},
        {0x8E2, 0x8E2},     {0x1680, 0x1680},   {0x180E, 0x180E},   {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},
        {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},   {0x20D0, 0x20FF},
        {0x3000, 0x3000},   {0xE000, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},
        {0xFEFF, 0xFEFF},   {0xFFF0, 0xFFFB},   {0xFFFE, 0xFFFF},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
        {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}, {0xF0000, 0x10FFFF},
    };
    if ((c & 0xFFFE) == 0xFFFE) return true;  // the last two code points of every plane
    for (const Range& r : kHidden) {
        if (c < r.first) return false;
        if (c <= r.last) return true;
    }
    return false;
}

// Decodes one UTF-8 sequence at text[i] (the text is valid UTF-8) and returns its length.
size_t decode(std::string_view text, size_t i, char32_t& c) {
    const auto b0 = static_cast<uint8_t>(text[i]);
    auto cont = [&](size_t k) { return static_cast<char32_t>(static_cast<uint8_t>(text[i + k]) & 0x3F); };
    if (b0 < 0x80 || i + 1 >= text.size()) {
        c = b0;
        return 1;
    }
    if (b0 < 0xE0) {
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
                if (is_hidden(c)) {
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
    return std::visit(Visitor{}, value.storage());
}

std::string invalid_type_text(std::string_view found, std::string_view expected) {
    std::string out = "invalid type: ";
    out.append(found);
    out += ", expected ";
    out.append(expected);
    return out;
}

std::string invalid_value_text(std::string_view found, std::string_view expected) {
    std::string out = "invalid value: ";
    out.append(found);
    out += ", expected ";
    out.append(expected);
    return out;
}

}  // namespace veko::json
