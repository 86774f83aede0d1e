#pragma once
// Splitting well-formed UTF-8 text at Unicode white space (the White_Space property).

#include <cstdint>
#include <cstring>
#include <string_view>

namespace veko {

// Length of the white-space character at text[i], or 0 when the character there is not white space.
// `text` must be well-formed UTF-8.
inline size_t unicode_space_length(std::string_view text, size_t i) {
    const auto b0 = static_cast<uint8_t>(text[i]);
    if (b0 < 0x80) return (b0 == 0x20 || (b0 >= 0x09 && b0 <= 0x0D)) ? 1 : 0;
    if (b0 == 0xC2 && i + 1 < text.size()) {
        const auto b1 = static_cast<uint8_t>(text[i + 1]);
        return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;  // U+0085, U+00A0
    }
    if ((b0 == 0xE1 || b0 == 0xE2 || b0 == 0xE3) && i + 2 < text.size()) {
        const uint32_t cp = (uint32_t{b0} & 0x0F) << 12 | (uint32_t{static_cast<uint8_t>(text[i + 1])} & 0x3F) << 6 |
                            (uint32_t{static_cast<uint8_t>(text[i + 2])} & 0x3F);
        const bool space = cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
                           cp == 0x202F || cp == 0x205F || cp == 0x3000;
        return space ? 3 : 0;
    }
    return 0;
}

// Length in bytes of the UTF-8 character starting with lead byte b0.
inline size_t utf8_char_length(uint8_t b0) { return b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4; }

// Cuts the next token off `rest` (white space before and after it is skipped); empty when none is left.
inline std::string_view next_unicode_token(std::string_view& rest) {
    size_t i = 0;
    while (i < rest.size()) {
        const size_t n = unicode_space_length(rest, i);
        if (n == 0) break;
        i += n;
    }
    const size_t start = i;
    while (i < rest.size() && unicode_space_length(rest, i) == 0) i += utf8_char_length(static_cast<uint8_t>(rest[i]));
    std::string_view token = rest.substr(start, i - start);
    rest.remove_prefix(i);
    return token;
}

// True when every byte is below 0x80.
inline bool is_ascii(std::string_view text) {
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < text.size(); ++i) {
        if (static_cast<uint8_t>(text[i]) >= 0x80) return false;
    }
    return true;
}

}  // namespace veko
