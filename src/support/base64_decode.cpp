/*
 * Decodes standard base64 in one pass. Trailing padding is counted and checked first. Each symbol
 * then shifts its 6 bits into a group, and every four symbols yield three bytes. Two or three
 * symbols left at the end yield one or two bytes once their spare low bits are checked to be zero.
 * The failures name the offending byte and its offset.
 */
#include "support/base64_decode.hpp"

#include <cstdint>

namespace veko {
namespace {

int symbol_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string invalid_byte(unsigned char c, size_t offset) {
    return "Invalid byte " + std::to_string(c) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
    // Padding may only close the text: at most two "=" after the last symbol, filling its group of four.
    size_t symbols = text.size();
    while (symbols > 0 && text[symbols - 1] == '=' && text.size() - symbols < 2) --symbols;
    const size_t padding = text.size() - symbols;
    // Padded text must be a whole number of four-symbol groups; unpadded text may end inside a
    // group.
    if (padding > 0 && text.size() % 4 != 0) return fail(invalid_byte('=', symbols));

    std::string bytes;
    // symbols / 4 * 3 covers the full groups, and 3 more bytes cover a partial group.
    bytes.reserve(symbols / 4 * 3 + 3);
    uint32_t group = 0;
    int filled = 0;
    for (size_t i = 0; i < symbols; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int value = symbol_value(c);
        if (value < 0) return fail(invalid_byte(c, i));
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++filled == 4) {
            bytes.push_back(static_cast<char>((group >> 16) & 0xFF));
            bytes.push_back(static_cast<char>((group >> 8) & 0xFF));
            bytes.push_back(static_cast<char>(group & 0xFF));
            group = 0;
            filled = 0;
        }
    }
    // A single leftover symbol carries only 6 bits, not enough for a byte.
    if (filled == 1) return fail("Encoded text cannot have a 6-bit remainder.");
    if (filled == 2 || filled == 3) {
        // Two symbols carry one byte (4 bits spare), three carry two (2 bits spare); spare bits must be 0.
        const int spare = filled == 2 ? 4 : 2;
        // Example: "QQ" gives group (16 << 6) | 16 = 1040, whose low 4 bits are zero, so it
        // decodes to the byte 65. "QR" gives 1041, whose low bits are 0001, so it fails.
        if ((group & ((1u << spare) - 1)) != 0) {
            return fail("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[symbols - 1])) +
                        ", offset " + std::to_string(symbols - 1) + ".");
        }
        group >>= spare;
        if (filled == 3) bytes.push_back(static_cast<char>((group >> 8) & 0xFF));
        bytes.push_back(static_cast<char>(group & 0xFF));
    }
    return bytes;
}

}  // namespace veko
