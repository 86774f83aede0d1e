#pragma once
// Compact JSON text of in-memory values: no blanks, no line breaks, keys in byte order.

#include <string>
#include <string_view>

#include "support/json_value.hpp"

namespace veko::json {

// Appends a JSON string literal: only '"', '\\' and U+0000..U+001F are escaped (\b \t \n \f \r in short
// form, the rest as \u00xx); every other byte, non-ASCII UTF-8 included, is copied as it is.
void append_quoted(std::string& out, std::string_view text);

void append_compact(std::string& out, const Value& value);
std::string to_compact(const Value& value);

}  // namespace veko::json
