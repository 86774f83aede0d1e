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

// A 32-bit float as a record file (model.json) writes it: the shortest digits of the float itself, positional
// for decimal exponents -6..12, otherwise d[.ddd]e±N. Non-finite values give "null".
void append_f32_json(std::string& out, float value);

// The same forms written at `out`, which must have room for the longest text; each returns the end of
// what it wrote.
constexpr size_t kMaxF64JsonChars = 32;
constexpr size_t kMaxF32JsonChars = 24;
char* write_f64_json(char* out, double value);
char* write_f32_json(char* out, float value);

void append_u64(std::string& out, uint64_t value);
void append_i64(std::string& out, int64_t value);
// All digits of an unsigned 128-bit integer.
void append_u128(std::string& out, uint128 value);

std::string f64_json_text(double value);
std::string f32_json_text(float value);

}  // namespace veko
