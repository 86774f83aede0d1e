#pragma once
// How messages name a value of the wrong kind or range: "null", "boolean `true`", "integer `-5`",
// "floating point `1024.0`", "string \"a\\tb\"", "sequence", "map".

#include <string>
#include <string_view>

#include "support/json_value.hpp"

namespace veko::json {

std::string found_unsigned(uint64_t value);
std::string found_signed(int64_t value);
std::string found_float(double value);
// The text in double quotes; '"', '\\', tab, CR and LF escaped with a backslash, other control and
// non-printable characters as \u{hex}.
std::string found_string(std::string_view text);
std::string found_value(const Value& value);  // arrays "sequence", objects "map"

// "invalid type: {found}, expected {expected}" / "invalid value: {found}, expected {expected}".
std::string invalid_type_text(std::string_view found, std::string_view expected);
std::string invalid_value_text(std::string_view found, std::string_view expected);

}  // namespace veko::json
