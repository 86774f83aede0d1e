/*
 * Turns floats into the shortest-digit scientific text of std::to_chars and rewrites it in
 * positional or exponent form; the 64-bit and 32-bit writers differ only in buffer sizes and
 * exponent ranges, -5..15 and -6..12. Non-finite values become null before to_chars runs. 128-bit
 * integers are built digit by digit from the end of a buffer.
 */
#include "support/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace veko {
namespace {

// Lays out a scientific to_chars result ("[-]d[.ddd]e±NN", shortest digits) in the worker's JSON form
// into `text` (room for 40 bytes at least: 17 digits, 22 zeros at most, point and sign); returns the length.
size_t layout_scientific(char* text, const char* first, const char* last, int min_exp, int max_exp) {
    char* t = text;
    const char* p = first;
    if (*p == '-') {
        *t++ = '-';
        ++p;
    }
    // The mantissa digits without the point; shortest digits of a double number 17 at most.
    char digits[24];
    int n = 0;
    for (; p != last && *p != 'e'; ++p) {
        if (*p != '.') digits[n++] = *p;
    }
    int exp = 0;
    if (p != last) {
        ++p;  // 'e'
        const bool negative = *p == '-';
        ++p;
        // Scientific to_chars output always has a sign after 'e', which is skipped before the
        // digits are read.
        for (; p != last; ++p) exp = exp * 10 + (*p - '0');
        if (negative) exp = -exp;
    }
    while (n > 1 && digits[n - 1] == '0') --n;

    // After trimming, only zero leaves a single digit '0'; for -0.0 the sign is already written,
    // giving "-0.0".
    if (n == 1 && digits[0] == '0') {
        std::memcpy(t, "0.0", 3);
        t += 3;
    } else if (exp >= min_exp && exp <= max_exp) {
        if (exp < 0) {
            *t++ = '0';
            *t++ = '.';
            // Example: 1.5e-3 gives digits "15", exp -3, so "0." then -exp - 1 = 2 zeros then
            // "15": 0.0015.
            for (int k = 0; k < -exp - 1; ++k) *t++ = '0';
            std::memcpy(t, digits, static_cast<size_t>(n));
            t += n;
        } else if (exp <= n - 2) {
            // The point falls inside the digits: 1.2345e2 gives "123" "." "45"; exp <= n - 2
            // leaves at least one digit after it.
            std::memcpy(t, digits, static_cast<size_t>(exp + 1));
            t += exp + 1;
            *t++ = '.';
            std::memcpy(t, digits + exp + 1, static_cast<size_t>(n - exp - 1));
            t += n - exp - 1;
        } else {
            // Whole numbers: 1.2e3 gives "12", then exp - n + 1 = 2 zeros, then ".0": 1200.0.
            std::memcpy(t, digits, static_cast<size_t>(n));
            t += n;
            for (int k = 0; k < exp - n + 1; ++k) *t++ = '0';
            *t++ = '.';
            *t++ = '0';
        }
    } else {
        *t++ = digits[0];
        // Outside the range one digit leads; 1.5e20 gives "1.5e+20", 1e20 gives "1e+20" with no
        // point.
        if (n > 1) {
            *t++ = '.';
            std::memcpy(t, digits + 1, static_cast<size_t>(n - 1));
            t += n - 1;
        }
        *t++ = 'e';
        *t++ = exp < 0 ? '-' : '+';
        // The exponent is rewritten without leading zeros, so e-07 becomes e-7.
        t = std::to_chars(t, t + 8, exp < 0 ? -exp : exp).ptr;
    }
    return static_cast<size_t>(t - text);
}

}  // namespace

size_t write_f64_json(char* out, double value) {
    if (!std::isfinite(value)) {
        std::memcpy(out, "null", 4);
        return 4;
    }
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)ec;
    return layout_scientific(out, buffer, end, -5, 15);
}

void append_f64_json(std::string& out, double value) {
    char text[kMaxF64JsonLength];
    out.append(text, write_f64_json(text, value));
}

size_t write_f32_json(char* out, float value) {
    if (!std::isfinite(value)) {
        std::memcpy(out, "null", 4);
        return 4;
    }
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)ec;
    return layout_scientific(out, buffer, end, -6, 12);
}

void append_f32_json(std::string& out, float value) {
    char text[kMaxF32JsonLength];
    out.append(text, write_f32_json(text, value));
}

void append_u64(std::string& out, uint64_t value) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    out.append(buffer, end);
}

void append_i64(std::string& out, int64_t value) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    out.append(buffer, end);
}

void append_u128(std::string& out, uint128 value) {
    char buffer[48];
    char* p = buffer + sizeof buffer;
    // do-while so zero still yields "0"; 48 bytes fit the 39 digits of the largest 128-bit value.
    do {
        *--p = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    out.append(p, buffer + sizeof buffer);
}

std::string f64_json_text(double value) {
    std::string s;
    append_f64_json(s, value);
    return s;
}

std::string f32_json_text(float value) {
    std::string s;
    append_f32_json(s, value);
    return s;
}

}  // namespace veko
