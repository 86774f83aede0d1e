#pragma once
// Decimal text of numbers in the worker's JSON forms.

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/uint128.hpp"

namespace veko {

// A 64-bit float as an event or in-memory JSON value writes it: shortest round-trip digits, positional for
// decimal exponents -5..15 (whole numbers keep ".0"), otherwise d[.ddd]e±N. Non-finite values give "null".
void append_f64_json(std::string& out, double value);
// The same into `out`, which has room for kMaxF64JsonLength bytes; returns the length written.
inline constexpr size_t kMaxF64JsonLength = 40;
size_t write_f64_json(char* out, double value);

// A 32-bit float as a record file (model.json) writes it: the shortest digits of the float itself, positional
// for decimal exponents -6..12, otherwise d[.ddd]e±N. Non-finite values give "null".
void append_f32_json(std::string& out, float value);
// The same into `out`, which has room for kMaxF32JsonLength bytes; returns the length written.
inline constexpr size_t kMaxF32JsonLength = 24;  // 9 digits, 5 leading zeros, "0.", sign: 17 at most
size_t write_f32_json(char* out, float value);

void append_u64(std::string& out, uint64_t value);
void append_i64(std::string& out, int64_t value);
// All digits of an unsigned 128-bit integer.
void append_u128(std::string& out, uint128 value);

std::string f64_json_text(double value);
std::string f32_json_text(float value);

}  // namespace veko
