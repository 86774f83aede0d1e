/*
 * Checks and repairs UTF-8 with one shared decoder step. sequence_length accepts only well-formed
 * sequences and reports how many bytes an ill-formed one spans. is_valid_utf8 stops at the first
 * failure, and utf8_lossy writes one replacement character per failed span. append_utf8 encodes a
 * code point in the other direction.
 */
#include "support/utf8.hpp"

#include <cstdint>

namespace veko {
namespace {

// Length of the well-formed sequence starting at bytes[i], or 0 when it is ill-formed.
// On failure, *consumed is the length of the maximal subpart to replace by one U+FFFD.
size_t sequence_length(std::string_view bytes, size_t i, size_t* consumed) {
    const auto b0 = static_cast<uint8_t>(bytes[i]);
    *consumed = 1;
    if (b0 < 0x80) return 1;
    size_t need;
    // The tighter bounds apply only to the second byte: E0 needs A0 or more and F0 needs 90 or
    // more (no overlongs), ED stops at 9F (no surrogates) and F4 at 8F (nothing past U+10FFFF);
    // C0, C1 and F5 upward fall to the final else.
    uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (size_t k = 1; k < need; ++k) {
        if (i + k >= bytes.size()) return 0;
        const auto b = static_cast<uint8_t>(bytes[i + k]);
        const uint8_t min = k == 1 ? lo : 0x80;
        const uint8_t max = k == 1 ? hi : 0xBF;
        // On a bad or missing byte, *consumed keeps the count of bytes that did match. Example: E2
        // 82 41 matches two bytes, so E2 82 becomes one U+FFFD and 41 starts the next step.
        if (b < min || b > max) return 0;
        *consumed = k + 1;
    }
    return need;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        // ASCII runs are the common case.
        if (static_cast<uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t consumed;
        const size_t n = sequence_length(bytes, i, &consumed);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        size_t consumed;
        const size_t n = sequence_length(bytes, i, &consumed);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i += consumed;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace veko
