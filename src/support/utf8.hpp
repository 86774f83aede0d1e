#pragma once
// UTF-8 validation and lossy decoding.

#include <string>
#include <string_view>

namespace veko {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes with every ill-formed sequence replaced by U+FFFD (maximal subparts, as Unicode recommends).
std::string utf8_lossy(std::string_view bytes);

// Appends the UTF-8 encoding of a scalar value (U+0000..U+10FFFF, surrogates excluded).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace veko
