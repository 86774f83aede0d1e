#include "support/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace veko {
namespace {

// Lays out the digits of a scientific to_chars result ("d.ddde±NN") in the worker's JSON form at `out`;
// returns the end of what it wrote.
char* layout_scientific(char* out, const char* first, const char* last, int min_exp, int max_exp) {
    const char* p = first;
    if (*p == '-') {
        *out++ = '-';
        ++p;
    }
    char digits[32];
    int n = 0;
    for (; p != last && *p != 'e'; ++p) {
        if (*p != '.') digits[n++] = *p;
    }
    int exp = 0;
    if (p != last) {
        ++p;  // 'e'
        bool negative = *p == '-';
        ++p;
        for (; p != last; ++p) exp = exp * 10 + (*p - '0');
        if (negative) exp = -exp;
    }
    while (n > 1 && digits[n - 1] == '0') --n;

    if (n == 1 && digits[0] == '0') {
        std::memcpy(out, "0.0", 3);
        return out + 3;
    }
    if (exp >= min_exp && exp <= max_exp) {
        if (exp < 0) {
            *out++ = '0';
            *out++ = '.';
            for (int i = 0; i < -exp - 1; ++i) *out++ = '0';
            std::memcpy(out, digits, static_cast<size_t>(n));
            return out + n;
        }
        if (exp <= n - 2) {
            std::memcpy(out, digits, static_cast<size_t>(exp + 1));
            out += exp + 1;
            *out++ = '.';
            std::memcpy(out, digits + exp + 1, static_cast<size_t>(n - exp - 1));
            return out + (n - exp - 1);
        }
        std::memcpy(out, digits, static_cast<size_t>(n));
        out += n;
        for (int i = 0; i < exp - n + 1; ++i) *out++ = '0';
        *out++ = '.';
        *out++ = '0';
        return out;
    }
    *out++ = digits[0];
    if (n > 1) {
        *out++ = '.';
        std::memcpy(out, digits + 1, static_cast<size_t>(n - 1));
        out += n - 1;
    }
    *out++ = 'e';
    *out++ = exp < 0 ? '-' : '+';
    return std::to_chars(out, out + 8, exp < 0 ? -exp : exp).ptr;
}

char* write_null(char* out) {
    std::memcpy(out, "null", 4);
    return out + 4;
}

}  // namespace

char* write_f64_json(char* out, double value) {
    if (!std::isfinite(value)) return write_null(out);
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)ec;
    return layout_scientific(out, buffer, end, -5, 15);
}

char* write_f32_json(char* out, float value) {
    if (!std::isfinite(value)) return write_null(out);
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)ec;
    return layout_scientific(out, buffer, end, -6, 12);
}

void append_f64_json(std::string& out, double value) {
    char buffer[kMaxF64JsonChars];
    out.append(buffer, write_f64_json(buffer, value));
}

void append_f32_json(std::string& out, float value) {
    char buffer[kMaxF32JsonChars];
    out.append(buffer, write_f32_json(buffer, value));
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
